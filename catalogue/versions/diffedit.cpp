#include "catalogue/versions/diffedit.h"

#include "core/gvsettings.h"
#include "editor/highlight/customhighlighter.h"
#include "editor/highlight/lineheights.h"

DiffEdit::DiffEdit(QWidget* parent)
    : HighlightTextEdit(parent)
    , finder(QStringLiteral("diff"), QColor(0, 0, 255, 50), 0)
{
    setReadOnly(true);
    setAcceptRichText(false);
    addFinders({&finder});
}

DiffEdit::~DiffEdit()
{
    // The highlighter outlives this part of the object; it must not call a dead finder.
    removeFinders({&finder});
}

void DiffEdit::setDiff(const QString& left, const QString& right)
{
    if (left.isNull()) {
        finder.setDiffs({});
        showText(right);
        return;
    }
    std::list<DiffMatchPatch::Diff> diffs;
    DiffMatchPatch::diff_main(DiffMatchPatch::toUnits(left), DiffMatchPatch::toUnits(right), true,
                              DiffMatchPatch::deadlineFromNow(), diffs);
    showDiff(diffs);
}

void DiffEdit::showDiff(const std::list<DiffMatchPatch::Diff>& diffs)
{
    DiffMatchPatch::Text shown;
    for (const DiffMatchPatch::Diff& diff : diffs) {
        shown += diff.text;
    }
    // The marks go in before the text: the highlighting that showing the text runs
    // applies them, so no second pass is needed.
    finder.setDiffs(diffs);
    showText(DiffMatchPatch::toQString(shown));
}

void DiffEdit::showText(const QString& text)
{
    setPlainText(text);
    // Setting the text highlighted every block with its final number: the full pass that
    // the new block count asked for would only repeat that.
    getCustomHighlighter()->cancelScheduledRehighlight();
    // New paragraphs keep the document's font, margin and the text colour, but not the
    // line height of the editor settings (re-setting it highlights those blocks again).
    const int lineHeight =
        GvSettings::getAppSetting(QStringLiteral("EditPage"), QStringLiteral("fontLineHeight"), 0).toInt();
    if (lineHeightPercent(lineHeight) != 100) {
        setLineHeight(lineHeight);
    }
}
