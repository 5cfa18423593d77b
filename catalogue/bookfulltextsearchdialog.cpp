/*
 * Builds the dialog's widgets, then creates the model, wires everything up and starts the first
 * search in init(), so nothing that uses the model may run before that. One search job runs at a
 * time: doSearch() empties the list and starts it, addFound() and showTotal() take its deliveries,
 * and searchFinished() ends it and decides whether another follows. selectFindItem() brings a
 * row's chapter into the editor and textChanged() writes the editor's changes back to it. The
 * model's selectIndex ties the two together, while "loadingText" and "shownText" tell an edit from
 * a change the dialog made itself.
 */
#include "catalogue/bookfulltextsearchdialog.h"

#include "books/onebook.h"
#include "books/onechapter.h"
#include "catalogue/fulltextsearchdelegate.h"
#include "core/bus.h"
#include "core/lambdathread.h"
#include "core/utils.h"
#include "editor/highlight/findreplaceedit.h"
#include "editor/highlight/storedtext.h"
#include "shell/basedialog.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"
#include "widgets/svgpushbutton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {
const QString NOT_FOUND = QStringLiteral("未找到包含指定文本的章节");

// Strings chapter titles into one run for a message, with the brackets as the only separator: "A"
// and "B" give "【A】【B】", an empty list gives an empty string.
QString titles(const QStringList& rows)
{
    QString out;
    for (const QString& title : rows) {
        out += QStringLiteral("【%1】").arg(title);
    }
    return out;
}
} // namespace

// The text enters the field before init() connects textChanged, so setting it starts no search
// here; init() searches for it as its last step.
BookFullTextSearchDialog::BookFullTextSearchDialog(const QSharedPointer<OneBook>& book, const QString& text,
                                                   QWidget* parent)
    : GvDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
    , book(book)
    , stop(QSharedPointer<std::atomic_bool>::create(false))
{
    setupUi();
    findEdit->setText(text);
}

BookFullTextSearchDialog::BookFullTextSearchDialog(const QSharedPointer<OneBook>& book, QWidget* parent)
    : BookFullTextSearchDialog(book, QString(), parent)
{
}

BookFullTextSearchDialog::~BookFullTextSearchDialog()
{
    *stop = true;
}

// Buttons line up in the order of the calls, and "chapTitleWidget" must already have its layout.
// Without focus, a click leaves the keyboard in the field or editor where it was.
SvgPushButton* BookFullTextSearchDialog::addIconButton(const QString& name, const QString& tip, const QString& svg)
{
    auto* button = new SvgPushButton(chapTitleWidget);
    button->setObjectName(name);
    button->setFixedSize(24, 24);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tip);
    button->setSvgFile(svg);
    chapTitleWidget->layout()->addWidget(button);
    return button;
}

// Appends to the same row as addIconButton(). The width is only a minimum, so a longer caption can
// widen the button, while the height stays level with the icons.
QPushButton* BookFullTextSearchDialog::addTextButton(const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, chapTitleWidget);
    button->setObjectName(name);
    button->setMinimumSize(75, 24);
    button->setFixedHeight(24);
    chapTitleWidget->layout()->addWidget(button);
    return button;
}

// Only creates and arranges widgets; the signals are connected in init(). Each widget gets a
// parent, which deletes it, so nothing here is freed by hand.
void BookFullTextSearchDialog::setupUi()
{
    setObjectName(QStringLiteral("BookFullTextSearchDialog"));
    resize(550, 750);
    setMinimumSize(300, 500);
    setWindowTitle(QStringLiteral("全书检索"));

    auto* dialogLayout = new QVBoxLayout(this);
    dialogLayout->setObjectName(QStringLiteral("BookFullTextSearchLayout"));
    dialogLayout->setSpacing(0);
    dialogLayout->setContentsMargins(0, 0, 0, 0);
    addTitleBar(dialogLayout, QStringLiteral("全书检索"));

    mainWidget = new QWidget(this);
    mainWidget->setObjectName(QStringLiteral("mainWidget"));
    auto* mainLayout = new QVBoxLayout(mainWidget);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(5);

    auto* findLayout = new QHBoxLayout();
    findLayout->setObjectName(QStringLiteral("findLayout"));
    findLayout->setSpacing(2);
    findEdit = new QLineEdit(mainWidget);
    findEdit->setObjectName(QStringLiteral("findEdit"));
    findEdit->setFixedHeight(24);
    findEdit->setClearButtonEnabled(true);
    findEdit->setPlaceholderText(QStringLiteral("待搜索文本"));
    openReplaceButton = new SvgPushButton(mainWidget);
    openReplaceButton->setObjectName(QStringLiteral("openReplaceButton"));
    openReplaceButton->setFixedSize(24, 24);
    openReplaceButton->setFocusPolicy(Qt::NoFocus);
    openReplaceButton->setCheckable(true);
    openReplaceButton->setToolTip(QStringLiteral("展开替换"));
    openReplaceButton->setSvgFile(QStringLiteral(":/res/svg/ic_back.svg"));
    findLayout->addWidget(findEdit);
    findLayout->addWidget(openReplaceButton);
    mainLayout->addLayout(findLayout);

    replaceWidget = new QWidget(mainWidget);
    replaceWidget->setObjectName(QStringLiteral("replaceWidget"));
    auto* replaceLayout = new QHBoxLayout(replaceWidget);
    replaceLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
    replaceLayout->setSpacing(0);
    replaceLayout->setContentsMargins(0, 0, 0, 0);
    replaceEdit = new QLineEdit(replaceWidget);
    replaceEdit->setObjectName(QStringLiteral("replaceEdit"));
    replaceEdit->setFixedHeight(24);
    replaceEdit->setClearButtonEnabled(true);
    replaceEdit->setPlaceholderText(QStringLiteral("待替换文本"));
    replaceLayout->addWidget(replaceEdit);
    mainLayout->addWidget(replaceWidget);

    resultLabel = new QLabel(mainWidget);
    resultLabel->setObjectName(QStringLiteral("resultLabel"));
    resultLabel->setEnabled(false);
    resultLabel->setIndent(5);
    resultLabel->setTextFormat(Qt::PlainText);
    mainLayout->addWidget(resultLabel);

    resultWidget = new QWidget(mainWidget);
    resultWidget->setObjectName(QStringLiteral("resultWidget"));
    auto* resultLayout = new QVBoxLayout(resultWidget);
    resultLayout->setObjectName(QStringLiteral("resultLayout"));
    resultLayout->setSpacing(0);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, resultWidget);
    splitter->setObjectName(QStringLiteral("splitter"));
    // Neither pane can be dragged down to nothing; each keeps the minimum height of what it holds.
    splitter->setChildrenCollapsible(false);
    findResultListView = new QListView(splitter);
    findResultListView->setObjectName(QStringLiteral("findResultListView"));
    findResultListView->setMinimumHeight(200);
    findResultListView->setFrameShape(QFrame::NoFrame);
    findResultListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    findResultListView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    findResultListView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets the view measure one row and use its size for the rest, which keeps a long result list
    // quick. It holds only while the delegate gives every row the same size.
    findResultListView->setUniformItemSizes(true);

    auto* textWidget = new QWidget(splitter);
    textWidget->setObjectName(QStringLiteral("textWidget"));
    auto* textLayout = new QVBoxLayout(textWidget);
    textLayout->setObjectName(QStringLiteral("textLayout"));
    textLayout->setSpacing(5);
    textLayout->setContentsMargins(0, 0, 0, 0);
    chapTitleWidget = new QWidget(textWidget);
    chapTitleWidget->setObjectName(QStringLiteral("chapTitleWidget"));
    // Disabling the row disables the buttons in it as well; selectFindItem() enables it once a
    // chapter is shown.
    chapTitleWidget->setEnabled(false);
    auto* chapTitleLayout = new QHBoxLayout(chapTitleWidget);
    chapTitleLayout->setObjectName(QStringLiteral("chapTitleLayout"));
    chapTitleLayout->setSpacing(2);
    chapTitleLayout->setContentsMargins(0, 0, 0, 0);
    chapTitleLabel = new QLabel(chapTitleWidget);
    chapTitleLabel->setObjectName(QStringLiteral("chapTitleLabel"));
    chapTitleLabel->setEnabled(false);
    chapTitleLabel->setIndent(10);
    // The label shows chapter titles, which are the author's text: left to detect the format
    // itself, it could render a title containing tags as markup.
    chapTitleLabel->setTextFormat(Qt::PlainText);
    // The stretch gives the title all spare width and pushes the buttons added after it to the
    // right edge.
    chapTitleLayout->addWidget(chapTitleLabel, 1);
    searchDown = addIconButton(QStringLiteral("searchDown"), QStringLiteral("向下查找"),
                               QStringLiteral(":/res/svg/ic_search_down.svg"));
    searchUp = addIconButton(QStringLiteral("searchUp"), QStringLiteral("向上查找"),
                             QStringLiteral(":/res/svg/ic_search_up.svg"));
    undo = addIconButton(QStringLiteral("undo"), QStringLiteral("撤销"), QStringLiteral(":/res/svg/ic_undo.svg"));
    // Undo and redo start disabled and then follow the editor's undoAvailable and redoAvailable
    // signals, connected in init().
    undo->setEnabled(false);
    redo = addIconButton(QStringLiteral("redo"), QStringLiteral("重做"), QStringLiteral(":/res/svg/ic_redo.svg"));
    redo->setEnabled(false);
    replaceButton = addTextButton(QStringLiteral("replaceButton"), QStringLiteral("替换"));
    replaceAllButton = addTextButton(QStringLiteral("replaceAllButton"), QStringLiteral("全部替换"));
    openChapButton = addTextButton(QStringLiteral("openChapButton"), QStringLiteral("打开本章"));
    textLayout->addWidget(chapTitleWidget);

    chapEdit = new FindReplaceEdit(textWidget);
    chapEdit->setObjectName(QStringLiteral("chapEdit"));
    chapEdit->setEnabled(false);
    chapEdit->setMinimumHeight(200);
    textLayout->addWidget(chapEdit);
    auto* bottomLayout = new QHBoxLayout();
    bottomLayout->setObjectName(QStringLiteral("bottomLayout"));
    bottomLayout->addStretch(1);
    replaceAllChapterButton = new QPushButton(QStringLiteral("替换全部章节"), textWidget);
    replaceAllChapterButton->setObjectName(QStringLiteral("replaceAllChapterButton"));
    replaceAllChapterButton->setMinimumWidth(75);
    bottomLayout->addWidget(replaceAllChapterButton);
    textLayout->addLayout(bottomLayout);

    // Both panes are already children of the splitter; adding them again in turn moves each to the
    // end, which fixes the list above the text.
    splitter->addWidget(findResultListView);
    splitter->addWidget(textWidget);
    resultLayout->addWidget(splitter);
    mainLayout->addWidget(resultWidget, 1);
    dialogLayout->addWidget(mainWidget, 1);
}

void BookFullTextSearchDialog::setQSS()
{
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/dialog/bookfulltextsearchdialog.qss"));
    Utils::SetBorderOrTitleBar(this);
}

void BookFullTextSearchDialog::init()
{
    setQSS();
    restoreDialogGeometry();
    const QString title =
        QStringLiteral("全书检索 - 《%1》").arg(book->getBookMsg(QStringLiteral("bookName"), QString()).toString());
    // The label of the title bar is looked up by its object name; when none is found, only the
    // window title carries the book's name.
    if (auto* label = findChild<QLabel*>(QStringLiteral("titleLabel"))) {
        label->setText(title);
    }
    setWindowTitle(title);
    showReplace(false);
    // The model has to exist before the connections below, since the slots use it without a null
    // check.
    model = new FullTextSearchModel(findResultListView);
    delegate = new FullTextSearchDelegate(findResultListView);
    findResultListView->setModel(model);
    findResultListView->setItemDelegate(delegate);

    // The button is checkable, so clicked carries its new checked state, which becomes the "show"
    // argument. It starts unchecked, matching the showReplace(false) above.
    connect(openReplaceButton, &QPushButton::clicked, this, &BookFullTextSearchDialog::showReplace);
    connect(findEdit, &QLineEdit::textChanged, this, &BookFullTextSearchDialog::doSearch);
    connect(findEdit, &QLineEdit::returnPressed, chapEdit, [this] {
        if (chapEdit->isEnabled()) {
            chapEdit->searchText(false, false);
        }
    });
    // Reacts to the press rather than the click. A double click therefore has its row selected by
    // the time openChapter() runs, which reads selectIndex and not the index it could be given.
    connect(findResultListView, &QListView::pressed, this,
            [this](const QModelIndex& index) { selectFindItem(index.row()); });
    connect(findResultListView, &QListView::doubleClicked, this, &BookFullTextSearchDialog::openChapter);
    connect(openChapButton, &QPushButton::clicked, this, &BookFullTextSearchDialog::openChapter);
    connect(chapEdit, &FindReplaceEdit::undoAvailable, undo, &QWidget::setEnabled);
    connect(chapEdit, &FindReplaceEdit::redoAvailable, redo, &QWidget::setEnabled);
    connect(undo, &QPushButton::clicked, chapEdit, &FindReplaceEdit::undo);
    connect(redo, &QPushButton::clicked, chapEdit, &FindReplaceEdit::redo);
    // The document signals changes of formats here as well as changes of text, so textChanged()
    // has to compare the text itself to find real edits.
    connect(chapEdit->document(), &QTextDocument::contentsChange, this, &BookFullTextSearchDialog::textChanged);
    connect(chapEdit, &FindReplaceEdit::onFindCount, this, &BookFullTextSearchDialog::setEditTitle);
    connect(chapEdit, &FindReplaceEdit::onNoMatch, this, [this] {
        ToastDialog::info(chapEdit->parentWidget(), QStringLiteral("无匹配文本"));
    });
    // The first argument of searchText() is the direction: false searches down, true searches up.
    // Enter in "findEdit" takes the downward one too.
    connect(searchDown, &QPushButton::clicked, chapEdit, [this] { chapEdit->searchText(false, false); });
    connect(searchUp, &QPushButton::clicked, chapEdit, [this] { chapEdit->searchText(true, false); });
    // The second argument of replaceText() separates the two buttons: false for "替换", true for
    // "全部替换". Both stay within the chapter shown, and what they change is stored through
    // textChanged().
    connect(replaceButton, &QPushButton::clicked, chapEdit, [this] { chapEdit->replaceText(replaceEdit->text(), false); });
    connect(replaceAllButton, &QPushButton::clicked, chapEdit,
            [this] { chapEdit->replaceText(replaceEdit->text(), true); });
    connect(replaceAllChapterButton, &QPushButton::clicked, this, &BookFullTextSearchDialog::replaceAllChapter);
    // Runs the search for a text given to the constructor. With an empty field it only clears the
    // list.
    doSearch(findEdit->text());
}

// The three buttons lie outside "replaceWidget", so hiding that widget alone would leave them on
// screen.
void BookFullTextSearchDialog::showReplace(bool show)
{
    replaceWidget->setVisible(show);
    replaceButton->setVisible(show);
    replaceAllButton->setVisible(show);
    replaceAllChapterButton->setVisible(show);
    openReplaceButton->setSvgFile(show ? QStringLiteral(":/res/svg/ic_down-arrow.svg")
                                       : QStringLiteral(":/res/svg/ic_back.svg"));
}

void BookFullTextSearchDialog::doSearch(const QString& text)
{
    // A running job is only told to stop; searchFinished() then starts the next search with
    // whatever the field holds by that time, not with this "text". If "ab" and "abc" are typed
    // while "a" is being searched, both calls just raise the flag, and a single search for "abc"
    // follows.
    if (searching) {
        *stop = true;
        return;
    }
    // The old rows and the shown chapter go before the new job starts, so the first row delivered
    // is row 0 and addFound() can recognise it by the count.
    model->setList({});
    selectFindItem(-1);
    if (text.isEmpty()) {
        return;
    }
    qDebug() << "BookFullTextSearchDialog::doSearch:" << text;
    // Stays set until searchFinished() clears it. In the meantime doSearch() starts no second job
    // and replaceAllChapter() refuses to work on a list that is still growing.
    searching = true;
    loading = LoadingDialog::showLoading(resultWidget, QStringLiteral("查找中..."));
    // The job gets its own copies of the book pointer and the stop flag because it may still be
    // running when the dialog is gone; it must not reach for the members through "this".
    const QSharedPointer<OneBook> searchBook = book;
    const QSharedPointer<std::atomic_bool> flag = stop;
    const QPointer<BookFullTextSearchDialog> guard(this);
    // Carries the job's result to searchFinished(): the pool thread writes it at the end of the
    // search, and the GUI thread reads it afterwards.
    const auto completed = QSharedPointer<bool>::create(false);
    LambdaThread::startVoid(
        [searchBook, text, flag, guard, completed, work = BookWork(searchBook)] {
            // Deliveries go through the application object and find the dialog by its
            // guard on the GUI thread, in the order they were made.
            *completed = FullTextSearch::searchBook(
                searchBook, text, *flag,
                [guard](const FullTextFindItem& item) {
                    // The item is captured by value, since the queued call runs after this
                    // callback has returned.
                    QMetaObject::invokeMethod(
                        qApp, [guard, item] { if (guard) guard->addFound(item); }, Qt::QueuedConnection);
                },
                [guard](qint64 total) {
                    QMetaObject::invokeMethod(
                        qApp, [guard, total] { if (guard) guard->showTotal(total); }, Qt::QueuedConnection);
                });
        },
        this, [this, text, completed] { searchFinished(text, *completed); });
}

void BookFullTextSearchDialog::addFound(const FullTextFindItem& item)
{
    model->append(item);
    // Exactly one row means the first find of this search. Later rows leave the selection alone,
    // so a chapter the user has picked meanwhile stays in the editor.
    if (model->rowCount() == 1) {
        selectFindItem(0);
    }
}

void BookFullTextSearchDialog::showTotal(qint64 total)
{
    // The chapter count is taken from the rows already in the list, the number of matches from the
    // job: 2 rows and a total of 5 read "共在 2 个章节中，找到 5 处".
    resultLabel->setText(QStringLiteral("共在 %1 个章节中，找到 %2 处").arg(model->rowCount()).arg(total));
}

void BookFullTextSearchDialog::searchFinished(const QString& searched, bool completed)
{
    if (loading) {
        loading->close();
    }
    // Both tests are needed: the flag may be raised after the job has run to its end but before
    // this call, and then "completed" is true although the text has changed.
    const bool stopped = *stop || !completed;
    *stop = false;
    // Has to be cleared before doSearch() below, which would otherwise take the finished job for a
    // running one, raise the stop flag and return.
    searching = false;
    findResultListView->reset();
    if (model->rowCount() == 0) {
        resultLabel->setText(NOT_FOUND);
    }
    // A stopped search always runs again, so the rows are never those found up to a stop;
    // a closed dialog searches no more.
    if (isVisible() && (stopped || findEdit->text() != searched)) {
        doSearch(findEdit->text());
    }
}

void BookFullTextSearchDialog::selectFindItem(int row)
{
    // Pressing the row already shown must not reload it, as that would throw away the editor's
    // cursor and undo history.
    if (row == model->selectIndex) {
        return;
    }
    qDebug() << "BookFullTextSearchDialog::selectFindItem";
    model->selectIndex = row;
    if (row >= 0 && row < model->rowCount()) {
        const FullTextFindItem& item = model->list().at(row);
        chapTitleLabel->setText(item.title);
        // selectIndex already names the new row, so without this flag the changes made by
        // setPlainText() would reach textChanged() as edits of that chapter and could be stored in
        // it.
        loadingText = true;
        chapEdit->setPlainText(item.chapter->getText());
        loadingText = false;
        // As the editor holds it: its line breaks are line feeds.
        shownText = storedText(chapEdit->document());
        // Comes after "shownText" is set: marking the matches changes formats and so calls
        // textChanged(), which must find the text equal to "shownText" to leave the chapter alone.
        chapEdit->setSearchText(findEdit->text());
        chapTitleWidget->setEnabled(true);
        chapEdit->setEnabled(true);
    } else {
        // No row, or one out of range: the editor is emptied under the same flag and disabled, so
        // nothing can be typed that belongs to no chapter.
        chapTitleLabel->clear();
        shownText.clear();
        loadingText = true;
        chapEdit->setHtml(QString());
        chapEdit->setPlainText(QString());
        loadingText = false;
        chapTitleWidget->setEnabled(false);
        resultLabel->setText(NOT_FOUND);
        chapEdit->setEnabled(false);
    }
    // selectIndex is a plain member, so changing it tells the view nothing; the repaint moves the
    // highlight to the new row.
    findResultListView->viewport()->update();
}

void BookFullTextSearchDialog::openChapter()
{
    if (model->selectIndex < 0 || model->selectIndex >= model->rowCount()) {
        return;
    }
    // The pointer is copied first, so the chapter stays alive for the event even if closing the
    // dialog empties or destroys the model.
    const QSharedPointer<OneChapter> chapter = model->list().at(model->selectIndex).chapter;
    accept();
    Bus::post<EVENT_OPEN_CHAPTER>(chapter);
}

void BookFullTextSearchDialog::textChanged()
{
    if (loadingText || model->selectIndex < 0 || model->selectIndex >= model->rowCount()) {
        return;
    }
    const QString text = storedText(chapEdit->document());
    // Loading a text and the marks' formats change no text.
    if (text == shownText) {
        return;
    }
    qDebug() << "BookFullTextSearchDialog::textChanged";
    const QSharedPointer<OneChapter> chapter = model->list().at(model->selectIndex).chapter;
    // A text of exactly the limit is still stored. Beyond it "shownText" keeps the last stored
    // text, so each further change is checked afresh, and the first one short enough stores the
    // whole text.
    if (text.size() > OneChapter::MAX_CHAPTER_LENGTH) {
        ToastDialog::error(this, QStringLiteral("章节内容超过%1字，本次修改没有保存，请删减后再编辑").arg(OneChapter::MAX_CHAPTER_LENGTH));
        return;
    }
    // "versioned" goes along so that the old text becomes a history version only on a chapter's
    // first change, not on every keystroke.
    const QString error = FullTextSearch::storeWithVersion(chapter, text, versioned);
    if (!error.isEmpty()) {
        ToastDialog::error(this, QStringLiteral("保存章节内容失败，%1").arg(error));
        return;
    }
    // Moved on only after the store succeeded. After a failure the texts still differ, so the next
    // change tries again with everything typed so far.
    shownText = text;
    chapter->setSelection(chapEdit->textCursor().selectionEnd());
    qDebug() << "BookFullTextSearchDialog::textChanged: saved";
    Bus::post<EVENT_CHAPTER_TEXT_CHANGED>(chapter.data());
}

void BookFullTextSearchDialog::setEditTitle(int count)
{
    if (model->selectIndex >= 0 && model->selectIndex < model->rowCount()) {
        // The count comes from the editor whenever it has counted the matches: a title "A" with 3
        // of them shows as "A - (3)".
        chapTitleLabel->setText(QStringLiteral("%1 - (%2)").arg(model->list().at(model->selectIndex).title).arg(count));
    }
}

void BookFullTextSearchDialog::replaceAllChapter()
{
    // Both texts are read before the question is asked, so what gets replaced is exactly what the
    // question showed.
    const QString find = findEdit->text();
    const QString replace = replaceEdit->text();
    const QString name = book->getBookMsg(QStringLiteral("bookName"), QString()).toString();
    const QPointer<BookFullTextSearchDialog> self(this);
    // The question runs its own event loop, in which this dialog may be deleted; hence the guard
    // checked next. Passing the three texts to one arg() call fills them in a single pass, so a
    // "%2" inside the book's name or the search text stays as typed.
    const bool sure = BaseDialog::confirm(
        this, QStringLiteral("全书替换"),
        QStringLiteral("您是否确定将书籍【%1】所有章节中的\n%2\n全部替换为\n%3").arg(name, find, replace));
    if (!self) {
        return;
    }
    // The keys go back to the search field: a Space on the button would ask again.
    findEdit->setFocus(Qt::OtherFocusReason);
    // An empty search text has nothing to replace, and during a search the list holds only some of
    // the chapters.
    if (!sure || find.isEmpty() || searching) {
        return;
    }
    loading = LoadingDialog::showLoading(this, QStringLiteral("替换全部章节中..."));
    // The job works on its own copy of the list, so later changes to the model do not disturb it,
    // and the same rows are at hand when it ends.
    const QList<FullTextFindItem> rows = model->list();
    const auto outcome = QSharedPointer<FullTextSearch::ReplaceOutcome>::create();
    const auto replaceAll = [rows, find, replace, outcome, work = BookWork(book)] {
        *outcome = FullTextSearch::replaceAll(rows, find, replace);
    };
    LambdaThread::startVoid(replaceAll, this, [this, rows, outcome] {
        // The next edit here keeps the replaced text as a version first.
        for (const FullTextFindItem& row : rows) {
            versioned.remove(row.chapter->row().id().toLongLong());
        }
        replaceFinished(rows, *outcome);
    });
}

void BookFullTextSearchDialog::replaceFinished(const QList<FullTextFindItem>& rows,
                                               const FullTextSearch::ReplaceOutcome& outcome)
{
    // Posted for each row whatever the outcome says, so listeners may also hear of a chapter whose
    // text is unchanged.
    for (const FullTextFindItem& row : rows) {
        Bus::post<EVENT_CHAPTER_TEXT_CHANGED>(row.chapter.data());
    }
    if (loading) {
        loading->close();
    }
    if (outcome.allDone()) {
        ToastDialog::success(this, QStringLiteral("全部替换完成"));
    } else {
        QStringList lines;
        if (!outcome.overlong.isEmpty()) {
            lines << QStringLiteral("替换后超过%1字，未替换：%2")
                         .arg(OneChapter::MAX_CHAPTER_LENGTH)
                         .arg(titles(outcome.overlong));
        }
        // One line per reason, naming the chapters that failed for it.
        QStringList reasons;
        // Groups the failures by reason; "reasons" keeps the order in which they first occurred,
        // as a hash has none. Failures A for x, B for y and C for x give two lines, "【A】【C】" with
        // x and then "【B】" with y.
        QHash<QString, QStringList> failedFor;
        for (const FullTextSearch::ReplaceOutcome::Failure& failure : outcome.failed) {
            if (!failedFor.contains(failure.reason)) {
                reasons << failure.reason;
            }
            failedFor[failure.reason] << failure.title;
        }
        for (const QString& reason : reasons) {
            lines << QStringLiteral("替换失败：%1，%2").arg(titles(failedFor.value(reason)), reason);
        }
        ToastDialog::showToastDialog(this, lines.join(QLatin1Char('\n')), ToastDialog::Error,
                                     ToastDialog::Layout(ToastDialog::Bottom | ToastDialog::Right), 0);
    }
    // Searches again because the rows and the editor still show the state before the replacement;
    // chapters that no longer contain the text drop out.
    doSearch(findEdit->text());
    findEdit->setFocus(Qt::OtherFocusReason);
}

// accept() and reject() both end here, so "打开本章" stops a running search too. The geometry is saved
// before the base class hides the window.
void BookFullTextSearchDialog::done(int result)
{
    *stop = true;
    saveDialogGeometry();
    GvDialog::done(result);
}

// Handles the window being closed, again stopping the search and saving the geometry.
void BookFullTextSearchDialog::closeEvent(QCloseEvent* event)
{
    GvDialog::closeEvent(event);
    *stop = true;
    saveDialogGeometry();
}
