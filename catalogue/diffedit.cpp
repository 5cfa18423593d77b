#include "catalogue/diffedit.h"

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
    finder.setDiffs({});
    clear();
    if (left.isNull()) {
        setPlainText(right);
    } else {
        std::list<DiffMatchPatch::Diff> diffs;
        DiffMatchPatch::diff_main(DiffMatchPatch::toUnits(left), DiffMatchPatch::toUnits(right), true,
                                  DiffMatchPatch::deadlineFromNow(), diffs);
        DiffMatchPatch::Text shown;
        for (const DiffMatchPatch::Diff& diff : diffs) {
            shown += diff.text;
        }
        // The marks go in before the text, so the highlighting the new text starts already
        // finds them.
        finder.setDiffs(diffs);
        setPlainText(DiffMatchPatch::toQString(shown));
    }
    setTextStyle();
    rehighlight();
}
