#include "editor/chapteredit.h"

#include "books/onebook.h"
#include "books/onesubsection.h"
#include "catalogue/versions/chapterhistorydialog.h"
#include "core/eventbus.h"
#include "core/lambdathread.h"
#include "core/threadwait.h"
#include "core/utils.h"
#include "editor/chaptersavejob.h"
#include "editor/highlight/customhighlighter.h"
#include "editor/highlight/findtexthighlightfinder.h"
#include "editor/highlight/highlighttipwidget.h"
#include "editor/highlight/lineheights.h"
#include "editor/highlight/sensitivefinder.h"
#include "service/cloudutil.h"
#include "shell/toastdialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDebug>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimerEvent>

const QColor ChapterEdit::FIND_TEXT_BACKGROUND_COLOR(0, 200, 0, 50);
bool ChapterEdit::wrapMark = false;

ChapterEdit::ChapterEdit(const QSharedPointer<OneChapter>& chapter, QWidget* parent)
    : QTextEdit(parent)
    , chapter(chapter)
    , lastCountTime(QDateTime::currentMSecsSinceEpoch())
{
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCursorWidth(2);
    setAcceptRichText(false);
}

ChapterEdit::~ChapterEdit()
{
    // The pending timer dies with the editor: the change is saved now instead, and the
    // completion reports a failure on the active window.
    if (saveStatus == 1) {
        startSave();
    }
    // Before the finders it uses go.
    delete highlighter;
}

QSharedPointer<OneChapter> ChapterEdit::getChapter() const
{
    return chapter;
}

int ChapterEdit::getSaveStatus() const
{
    return saveStatus;
}

void ChapterEdit::setSaveStatus(int status)
{
    saveStatus = status;
    emit onSaveAvailable(status);
}

void ChapterEdit::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    if (!initialized) {
        initialized = true;
        init();
    }
}

void ChapterEdit::init()
{
    // The generation first: a text stored between the two reads only makes the first save
    // find itself superseded and load that text.
    textGeneration = chapter->textGeneration();
    QString text;
    if (loadStoredText(&text) && text.isEmpty()) {
        setPlainText(Utils::typeText(QString(), firstIndent, typesetMoreLine));
        moveCursor(QTextCursor::End);
    }
    // Connected after loading, so a freshly opened chapter is not saved.
    connect(document(), &QTextDocument::contentsChange, this, &ChapterEdit::onTextChanged);
    connect(this, &QTextEdit::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (focusMode) {
            viewport()->update();
        }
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
    setTextStyle();
    // The style's line heights are no change of the text.
    document()->setModified(false);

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

bool ChapterEdit::loadStoredText(QString* text)
{
    bool ok = true;
    *text = chapter->getText(&ok);
    if (!ok) {
        // Shown empty; typing into it would store over the text that could not be read.
        const bool known = textUnreadable;
        textUnreadable = true;
        setReadOnly(true);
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
        setReadOnly(false);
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
    inputCount += qAbs(removed - added);
    unsaved = true;
    if (saveTimerId == -1) {
        saveTimerId = startTimer(SAVE_DELAY_MS, Qt::CoarseTimer);
    }
    setSaveStatus(1);
}

void ChapterEdit::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != saveTimerId) {
        QTextEdit::timerEvent(event);
        return;
    }
    killTimer(saveTimerId);
    saveTimerId = 0;
    saveText();
}

void ChapterEdit::saveText()
{
    qDebug() << "ChapterEdit::saveText: saveStatus:" << saveStatus;
    if (saveStatus != 1) {
        return;
    }
    setSaveStatus(2);
    startSave();
}

void ChapterEdit::startSave()
{
    // saveTimerId: -1 no save pending; above 0 the timer runs; 0 a save runs without one.
    // No new timer starts until the completion, which sets -1.
    if (saveTimerId > 0) {
        killTimer(saveTimerId);
    }
    saveTimerId = 0;

    const auto job = QSharedPointer<ChapterSaveJob>::create();
    job->chapter = chapter;
    job->text = toPlainText();
    job->position = textCursor().position();
    job->typed = typedInput;
    job->skip = reloadPending;
    job->lastCountTime = lastCountTime;
    job->generation = textGeneration;
    // Who and where are taken now: a logout or a rename while the job runs changes nothing.
    job->userId = CloudUtil::getUserId();
    job->chapterName = chapter->row().name();
    if (const QSharedPointer<OneSubsection> volume = chapter->getOneSubsection()) {
        job->volumeName = volume->row().name();
    }
    if (const QSharedPointer<OneBook> book = chapter->getOneBook()) {
        job->bookName = book->getBookName();
        job->feePrice = book->getFeePrice();
    }
    reloadPending = false;
    unsaved = false;
    if (!job->skip) {
        // Input-method input before a reload is counted by the save after it.
        typedInput = false;
    }

    const auto result = QSharedPointer<ChapterSaveResult>::create();
    const auto done = QSharedPointer<ThreadWait>::create(1);
    runningSave = done;
    const QPointer<ChapterEdit> editor(this);
    // The completion goes to the application, so it runs even when the editor is gone.
    LambdaThread::startVoid([job, result] { *result = job->run(); }, QCoreApplication::instance(),
                            [editor, job, result, done] {
                                if (editor) {
                                    editor->finishSave(*job, *result);
                                } else {
                                    reportSaveProblems(QApplication::activeWindow(), *job, *result);
                                }
                                if (result->stored) {
                                    // The catalogue's counts follow; editors that show
                                    // this text already keep theirs.
                                    EventBus::getDefault()->postEvent(EVENT_CHAPTER_TEXT_CHANGED, job->chapter.data());
                                }
                                done->down();
                            });
}

void ChapterEdit::finishSave(const ChapterSaveJob& job, const ChapterSaveResult& result)
{
    const bool changedMeanwhile = unsaved;
    lastStoreFailed = false;
    if (!result.skipped && !result.superseded) {
        if (!result.stored) {
            lastStoreFailed = true;
            unsaved = true;
            typedInput = typedInput || job.typed;
        } else if (textGeneration == job.generation) {
            textGeneration = result.generation;
        }
        reportSaveProblems(this, job, result);
        lastCountTime = result.lastCountTime;
        inputCount += result.addCount;
        emit onTextCountAdd(result.addCount);
        saveHistory(false);
    }
    viewport()->update();
    saveTimerId = -1;
    runningSave.reset();
    if (result.superseded && textGeneration == job.generation) {
        // Someone stored a newer text and the editor was not told: that text wins, the
        // editor's is kept as a history version.
        reloadText();
    } else if (changedMeanwhile && !lastStoreFailed) {
        saveTimerId = startTimer(SAVE_DELAY_MS, Qt::CoarseTimer);
    }
    if (result.typed) {
        showAutoDivider();
    }
    setSaveStatus(unsaved ? 1 : 0);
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
        ToastDialog::showToastDialog(where, notice, ToastDialog::Error, ToastDialog::Top | ToastDialog::HCenter, 4000);
    }
}

void ChapterEdit::saveHistory(bool force)
{
    qDebug() << "ChapterEdit::saveHistory: inputCount" << inputCount;
    if (inputCount < HISTORY_INPUT_COUNT && !(force && inputCount > 0)) {
        return;
    }
    inputCount = 0;
    storeHistoryVersion(toPlainText());
}

void ChapterEdit::storeHistoryVersion(const QString& text) const
{
    const int max = OneChapter::DEFAULT_MAX_HISTORY_COUNT * (CloudUtil::isVip() ? 4 : 1);
    LambdaThread::startVoid([chapter = chapter, text, max] { chapter->saveHistory(text, QVariant(), max); }, nullptr,
                            {});
}

bool ChapterEdit::showsStoredText() const
{
    return textGeneration == chapter->textGeneration();
}

void ChapterEdit::reloadText()
{
    if (!initialized) {
        return; // the first show loads the stored text
    }
    if (saveStatus != 0) {
        storeHistoryVersion(toPlainText());
    }
    reloadPending = true;
    textGeneration = chapter->textGeneration();
    QString text;
    if (loadStoredText(&text) && text.isEmpty()) {
        setPlainText(QString());
    }
    setTextStyle();
}

void ChapterEdit::moveCursorToStoredSelection()
{
    // A stored position may lie beyond the text (a cloud copy, an outside change).
    const qint64 end = document()->characterCount() - 1;
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(qBound(qint64(0), chapter->row().selection().toLongLong(), end)));
    setTextCursor(cursor);
}

bool ChapterEdit::flushSave()
{
    if (flushing) {
        return false;
    }
    const QPointer<ChapterEdit> self(this);
    flushing = true;
    while (saveStatus != 0) {
        saveText();
        const QSharedPointer<ThreadWait> wait = runningSave;
        const bool waited = wait && wait->wait() == 0;
        if (!self) {
            return false;
        }
        if (!waited || lastStoreFailed) {
            break;
        }
    }
    flushing = false;
    return saveStatus == 0;
}

void ChapterEdit::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // Marks move with the lines.
    if (highlighter) {
        highlighter->sendHighlight();
    }
}

void ChapterEdit::focusInEvent(QFocusEvent* event)
{
    EventBus::getDefault()->postEvent(EVENT_EDITOR_FOCUSED, this);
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

void ChapterEdit::openHistoryDialog()
{
    runDialog(new ChapterHistoryDialog(chapter, this));
}
