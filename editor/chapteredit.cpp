#include "editor/chapteredit.h"

#include "books/openbooks.h"
#include "catalogue/versions/chapterhistorydialog.h"
#include "core/bus.h"
#include "core/utils.h"
#include "editor/chaptersavejob.h"
#include "editor/chaptersaver.h"
#include "editor/highlight/customhighlighter.h"
#include "editor/highlight/editpagesettings.h"
#include "editor/highlight/findtexthighlightfinder.h"
#include "editor/highlight/highlighttipwidget.h"
#include "editor/highlight/layoutpause.h"
#include "editor/highlight/lineheights.h"
#include "editor/highlight/sensitivefinder.h"
#include "editor/highlight/storedtext.h"
#include "service/cloudutil.h"
#include "shell/toastdialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDebug>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <optional>

const QColor ChapterEdit::FIND_TEXT_BACKGROUND_COLOR(0, 200, 0, 50);
bool ChapterEdit::wrapMark = false;

ChapterEdit::ChapterEdit(const QSharedPointer<OneChapter>& chapter, QWidget* parent)
    : PasteGuard(parent)
    , chapter(chapter)
{
    chapterSaver = new ChapterSaver(
        chapter, [this] { return ChapterSaver::Snapshot{storedText(document()), textCursor().position()}; }, this);
    connect(chapterSaver, &ChapterSaver::onSaveFinished, this, &ChapterEdit::showSaveResult);
    connect(chapterSaver, &ChapterSaver::onTextSuperseded, this, &ChapterEdit::reloadText);
    OpenBooks::add(this, chapter ? chapter->getOneBook() : QSharedPointer<OneBook>(),
                   [saver = QPointer<ChapterSaver>(chapterSaver)] {
                       return !saver || saver->getSaveStatus() == ChapterSaver::Status::Saved || saver->flush();
                   });
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCursorWidth(2);
    setAcceptRichText(false);
}

ChapterEdit::~ChapterEdit()
{
    OpenBooks::remove(this);
    // Unsaved text is stored by the saver alone, which reports a failure on the active window.
    if (chapterSaver->getSaveStatus() != ChapterSaver::Status::Saved) {
        disconnect(chapterSaver, nullptr, this, nullptr);
        connect(chapterSaver, &ChapterSaver::onSaveFinished, QCoreApplication::instance(),
                [](const ChapterSaveJob& job, const ChapterSaveResult& result) {
                    reportSaveProblems(QApplication::activeWindow(), job, result);
                });
        chapterSaver->orphan();
    }
    // Before the finders it uses go. Its marks leave every block, which would lay the
    // whole text out again: a document without a page size is not laid out.
    document()->setPageSize(QSizeF(0, 0));
    delete highlighter;
}

QSharedPointer<OneChapter> ChapterEdit::getChapter() const
{
    return chapter;
}

void ChapterEdit::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    if (!initialized) {
        initialized = true;
        init();
    }
    refreshVisibleMarks();
}

void ChapterEdit::init()
{
    // The generation first: a text stored between the two reads only makes the first save
    // find itself superseded and load that text.
    chapterSaver->takeGeneration();
    const EditPageSettings settings = EditPageSettings::read();
    // The sheet before the pause: a new sheet may resize the viewport, which would end it.
    focusMode = settings.focusMode;
    setTextColor(settings.fontColor);
    // Text, style and marks laid out once, after all of them, as a hidden edit lays out a
    // new text: the visible part first.
    std::optional<LayoutPause> pause(std::in_place, document());
    QString text;
    if (loadStoredText(&text) && text.isEmpty()) {
        setPlainText(Utils::typeText(QString(), firstIndent, typesetMoreLine));
        moveCursor(QTextCursor::End);
    }
    // Connected after loading, so a freshly opened chapter is not saved.
    connect(document(), &QTextDocument::contentsChange, this, &ChapterEdit::onTextChanged);
    connect(this, &QTextEdit::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    // Focus mode fades all but the cursor's paragraph: moving to another one repaints the
    // view; typing within it repaints only what its layout changed.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        const QTextBlock block = textCursor().block();
        if (focusMode && block != focusBlock) {
            viewport()->update();
        }
        focusBlock = block;
    });

    tipWidget = new HighlightTipWidget(this);
    tipWidget->followRightEdge(this);

    // The shortcut shows in the context menu; the editor page handles the key itself.
    findAction = new QAction(QStringLiteral("查找替换"), this);
    findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(findAction, &QAction::triggered, this, &ChapterEdit::onFindAndReplaceAction);
    historyAction = new QAction(QStringLiteral("章节历史"), this);
    connect(historyAction, &QAction::triggered, this, &ChapterEdit::openHistoryDialog);

    highlighter = new CustomHighlighter(this);
    connect(highlighter, &CustomHighlighter::onHighlightTip, tipWidget, &HighlightTipWidget::showHeightTip);
    connect(highlighter, &CustomHighlighter::onHighlightTip, this, [this](const QList<HighlightTip>& tips) {
        qlonglong count = 0;
        for (const HighlightTip& tip : tips) {
            count += tip.name == QLatin1String("findAndReplace") ? 1 : 0;
        }
        emit onFindText(count);
    });
    connect(document(), &QTextDocument::blockCountChanged, highlighter, &CustomHighlighter::scheduleRehighlight);
    // The full pass marks every block.
    connect(document(), &QTextDocument::blockCountChanged, this, [this] { staleMarks.clear(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ChapterEdit::refreshVisibleMarks);
    applyTextStyle(settings);
    // The style's line heights are no change of the text.
    document()->setModified(false);
    showScrollBarForLongText();
    pause.reset();
    ensureCursorVisible();

    // A chapter with a cloud copy whose text never came here.
    const GvChapter row = chapter->row();
    if (row.yunId().toLongLong() > 0 && !row.textUpdatedAt().isValid()) {
        if (CloudUtil::isVip()) {
            downloadCloud();
        } else {
            ToastDialog::showToastDialog(parentWidget(),
                                         QStringLiteral("当前章节未拉取云端数据，请开通会员后拉取章节内容！"),
                                         ToastDialog::Error, ToastDialog::Top | ToastDialog::HCenter, 0);
        }
    }
}

void ChapterEdit::showScrollBarForLongText()
{
    QScrollBar* bar = verticalScrollBar();
    if (!isVisible() || bar->isVisible() || verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded) {
        return;
    }
    const QFontMetrics metrics(document()->defaultFont());
    const qint64 perLine = viewport()->width() / qMax(1, metrics.averageCharWidth());
    const qint64 lines = viewport()->height() / qMax(1, metrics.lineSpacing());
    if (document()->characterCount() <= 2 * perLine * lines) {
        return;
    }
    // Any range shows the bar; laying the children out again resizes the viewport now.
    bar->setRange(0, 1);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

bool ChapterEdit::loadStoredText(QString* text)
{
    bool ok = true;
    *text = chapter->getText(&ok);
    if (!ok) {
        // Shown empty; typing into it would store over the text that could not be read.
        const bool known = textUnreadable;
        textUnreadable = true;
        applyReadOnly();
        setPlainText(QString());
        if (!known) {
            ToastDialog::showToastDialog(
                parentWidget() ? parentWidget() : this,
                QStringLiteral("无法读取章节【%1】的内容，已以只读方式打开，修改不会被保存").arg(chapter->row().name()),
                ToastDialog::Error, ToastDialog::Top | ToastDialog::HCenter, 0);
        }
        return false;
    }
    if (textUnreadable) {
        textUnreadable = false;
        applyReadOnly();
    }
    if (!text->isEmpty()) {
        setPlainText(*text);
        moveCursorToStoredSelection();
    }
    return true;
}

void ChapterEdit::onTextChanged(int position, int removed, int added)
{
    Q_UNUSED(position)
    if (textUnreadable) {
        return;
    }
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    if (block.isValid()) {
        if (block == document()->lastBlock()) {
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        }
        QTextBlockFormat format = block.blockFormat();
        const int percent = lineHeightPercent(lineHeightIndex);
        if (format.lineHeight() != percent || format.lineHeightType() != QTextBlockFormat::ProportionalHeight) {
            // Part of the typing's undo step; changes no character, so it adds nothing below.
            cursor.joinPreviousEditBlock();
            format.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
            cursor.setBlockFormat(format);
            cursor.endEditBlock();
        }
    }
    chapterSaver->textChanged(removed, added);
}

void ChapterEdit::setUserReadOnly(bool on)
{
    userReadOnly = on;
    applyReadOnly();
}

void ChapterEdit::applyReadOnly()
{
    const bool readOnly = userReadOnly || textUnreadable;
    if (readOnly != isReadOnly()) {
        setReadOnly(readOnly);
        emit onReadOnlyChanged(readOnly);
    }
}

void ChapterEdit::showSaveResult(const ChapterSaveJob& job, const ChapterSaveResult& result)
{
    reportSaveProblems(this, job, result);
    // The word count bubble shows the stored count.
    updateCountBubble();
    if (result.typed) {
        showAutoDivider();
    }
}

void ChapterEdit::reportSaveProblems(QWidget* where, const ChapterSaveJob& job, const ChapterSaveResult& result)
{
    if (result.skipped || result.superseded) {
        return;
    }
    QString notice;
    if (!result.stored) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard) {
            clipboard->setText(job.text);
        }
        notice = QStringLiteral("保存章节内容失败，%1\n%2")
                     .arg(result.error, clipboard ? QStringLiteral("已将章节内容复制到剪贴板")
                                                  : QStringLiteral("复制章节内容到剪贴板失败，请手动复制！"));
    } else if (result.cut) {
        notice = QStringLiteral("章节内容超过%1字，超出的部分没有保存到书籍中，").arg(OneChapter::MAX_CHAPTER_LENGTH)
                 + (result.backupPath.isEmpty() ? QStringLiteral("请手动保存超出的部分！")
                                                : QStringLiteral("完整内容只在备份文件中：\n%1").arg(result.backupPath));
    }
    if (!notice.isEmpty()) {
        ToastDialog::error(where, notice);
    }
}

void ChapterEdit::reloadText()
{
    if (!initialized) {
        return; // the first show loads the stored text
    }
    chapterSaver->prepareReload();
    {
        const LayoutPause pause(document());
        QString text;
        if (loadStoredText(&text) && text.isEmpty()) {
            setPlainText(QString());
        }
    }
    setTextStyle();
    chapterSaver->reloadDone();
}

void ChapterEdit::moveCursorToStoredSelection()
{
    // A stored position may lie beyond the text (a cloud copy, an outside change).
    const qint64 end = document()->characterCount() - 1;
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(qBound(qint64(0), chapter->row().selection().toLongLong(), end)));
    setTextCursor(cursor);
}

void ChapterEdit::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    refreshVisibleMarks();
    // Marks move with the lines.
    if (highlighter) {
        highlighter->sendHighlight();
    }
}

void ChapterEdit::focusInEvent(QFocusEvent* event)
{
    Bus::post<EVENT_EDITOR_FOCUSED>(this);
    QTextEdit::focusInEvent(event);
}

void ChapterEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The editor may go while the menu runs, and the menu with it.
    const QPointer<QMenu> menu = createStandardContextMenu(event->pos());
    if (!isReadOnly() && findAction) {
        menu->addAction(findAction);
    }
    if (historyAction) {
        menu->addAction(historyAction);
    }
    menu->exec(event->globalPos());
    delete menu;
}

QMimeData* ChapterEdit::createMimeDataFromSelection() const
{
    return storedTextMimeData(textCursor());
}

void ChapterEdit::openHistoryDialog()
{
    runDialog(new ChapterHistoryDialog(chapter, this));
}
