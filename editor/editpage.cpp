/*
 * Builds the editing page of one book: a left column of two panels, a tool bar, and a splitter
 * holding one or more editor pages. Chapters arrive through onEventBus(), and onOpenChapter()
 * picks the page that takes them. The tool bar serves one editor at a time: a focus event hands it
 * to initToolButton(), and the button handlers act on that bound editor. Typed words come back
 * through onTextCountAdd() into the statistics, which a one-second timer shows and which are
 * uploaded when due, on hide and on close. Closing does not store texts by itself, so
 * requireClose() has to succeed first.
 */
#include "editor/editpage.h"

#include "books/bookmanager.h"
#include "books/bookwork.h"
#include "books/chapterdocxmaker.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "books/openbooks.h"
#include "core/bus.h"
#include "core/lambdathread.h"
#include "core/ui/skinmanager.h"
#include "core/utils.h"
#include "editor/chapteredit.h"
#include "editor/chaptersaver.h"
#include "editor/editwidget.h"
#include "editor/highlight/storedtext.h"
#include "editor/morefunctionswidget.h"
#include "editor/textstylepanel.h"
#include "editor/writerecordupload.h"
#include "shell/tabmsg.h"
#include "shell/toastdialog.h"
#include "widgets/autominwidthlayout.h"
#include "widgets/rotatebutton.h"
#include "widgets/svgtoolbutton.h"

#include <QAction>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSpacerItem>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

// One maker for all pages, kept in a function-local static, so it can be set before the first page
// exists. It is empty until setCataloguePanel() is called.
EditPage::PanelMaker& cataloguePanelMaker()
{
    static EditPage::PanelMaker maker;
    return maker;
}

EditPage::BookSearch& bookSearch()
{
    static EditPage::BookSearch search;
    return search;
}

// Empty until set; onTextCountAdd() tests it before each call.
EditPage::TypedWordsReport& typedWordsReport()
{
    static EditPage::TypedWordsReport report;
    return report;
}

// Unlike the other hooks this one starts with a working default, the Qt file dialog, so
// outPutDocx() calls it without a test.
EditPage::SaveFileChooser& saveFileChooser()
{
    static EditPage::SaveFileChooser chooser = [](QWidget* parent, const QString& caption, const QString& name,
                                                  const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, name, filter);
    };
    return chooser;
}

SvgToolButton* toolButton(QWidget* parent, const QString& name, const QString& text, const QString& svg)
{
    auto* button = new SvgToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setSvgFile(svg);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // A click on the tool bar must leave the keyboard focus in the editor, so that typing goes on
    // there.
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumSize(40, 46);
    return button;
}

} // namespace

// setupUi() has to come first, since everything after it works on the widgets it makes. The page
// starts without an editor: the tool bar is disabled and the save button hidden until
// openChapterNewEditWidget() adds a page.
EditPage::EditPage(const QSharedPointer<OneBook>& book, QWidget* parent)
    : InitWidget(parent)
    , book(book)
{
    setupUi();
    toolWidget->setEnabled(false);
    saveButton->hide();
    // A button's id is also the index of its panel in editLeftStack: 0 for the catalogue, 1 for
    // the functions. onLeftButtonClicked() uses one number for both, so the addWidget() calls
    // below must keep this order.
    editLeftButtonGroup->setId(findChild<RotateButton*>(QStringLiteral("catalogue")), 0);
    editLeftButtonGroup->setId(findChild<RotateButton*>(QStringLiteral("functions")), 1);

    catalogueWidget = cataloguePanelMaker() ? cataloguePanelMaker()(this, book) : nullptr;
    // No maker, or one that returns null, leaves an empty widget in the catalogue's place, so the
    // functions panel stays at index 1.
    if (!catalogueWidget) {
        catalogueWidget = new QWidget(this);
    }
    catalogueWidget->setObjectName(QStringLiteral("catalogueWidget"));
    auto* moreFunctions = new MoreFunctionsWidget(book, this);
    moreFunctions->setObjectName(QStringLiteral("moreFunctionsWidget"));
    connect(moreFunctions, &MoreFunctionsWidget::onHideButton, this, [this] { collapseLeftColumn(1); });
    connect(moreFunctions, &MoreFunctionsWidget::onBookFullTextSearch, this, [this] { openBookSearch(QString()); });
    moreFunctionsWidget = moreFunctions;
    editLeftStack->addWidget(catalogueWidget);
    editLeftStack->addWidget(moreFunctionsWidget);
    editLeftStack->setCurrentIndex(0);

    copyMenu = new QMenu(QStringLiteral("复制"), copyAllButton);
    copyMenu->setObjectName(QStringLiteral("copyMenu"));
    copyMenu->addAction(QStringLiteral("复制标题"))->setData(0);
    copyMenu->addAction(QStringLiteral("复制标题和内容"))->setData(1);
    copyAllButton->setMenu(copyMenu);
    // In this mode only the arrow opens the menu; a click on the button itself still emits
    // clicked, which copies the content alone.
    copyAllButton->setPopupMode(QToolButton::MenuButtonPopup);

    EventBus::getDefault()->subscribe(this, {EVENT_OPEN_CHAPTER, EVENT_EDITOR_FOCUSED, EVENT_TEXT_STYLE_CHANGED, EVENT_EDIT_CONFIG_CHANGED});
    // The page holds its book open until it closes, with or without an editor; the editors
    // store their own typing.
    OpenBooks::add(this, book, [] { return true; });
    // A skin gives the editors their colours.
    connect(SkinManager::instance(), &SkinManager::skinChanged, this, &EditPage::setTextStyle);
    connect(editLeftButtonGroup, &QButtonGroup::idClicked, this, &EditPage::onLeftButtonClicked);
    // The panel is built at the first click, as textStylePanel() makes it on demand.
    connect(fontStyleButton, &QAbstractButton::clicked, this, [this](bool checked) { textStylePanel()->setVisible(checked); });
    timerId = startTimer(1000, Qt::CoarseTimer);
    // The tool bar's actions on the bound editor; nothing while none is bound. Undo and
    // redo change the text, so a read-only editor refuses them (QTextEdit does not).
    connect(undoButton, &QAbstractButton::clicked, this, [this] {
        if (bound && !bound->isReadOnly()) {
            bound->undo();
        }
    });
    connect(redoButton, &QAbstractButton::clicked, this, [this] {
        if (bound && !bound->isReadOnly()) {
            bound->redo();
        }
    });
    connect(copyAllButton, &QAbstractButton::clicked, this, [this] { copyText(0); });
    // The menu's data 0 and 1 become copyText(1), the title, and copyText(2), the title with the
    // content. 0 is left for the button's own click.
    connect(copyMenu, &QMenu::triggered, this, [this](QAction* action) { copyText(action->data().toInt() + 1); });
    connect(outPutDocxButton, &QAbstractButton::clicked, this, [this] {
        if (bound) {
            outPutDocx(bound->getChapter());
        }
    });
    // saveText() starts a job or queues one behind the running job and returns at once; the
    // button's look follows later through showSaveStatus().
    connect(saveButton, &QAbstractButton::clicked, this, [this] {
        if (bound) {
            bound->saver()->saveText();
        }
    });
    connect(typesetButton, &QAbstractButton::clicked, this, [this] {
        if (bound) {
            bound->typeset();
        }
    });
    connect(cloudDownloadButton, &QAbstractButton::clicked, this, [this] {
        if (bound) {
            bound->downloadCloud();
        }
    });

    // Checking a button from code emits no idClicked, so onLeftButtonClicked() does not run here
    // and take this for a request to fold the column.
    findChild<RotateButton*>(QStringLiteral("catalogue"))->setChecked(true);
    // Fills the labels now instead of at the first tick a second later.
    initWriteMessage();
    setQSS();
}

// The child widgets, editors included, are deleted by the base class only after this body has run,
// so whatever they could still call on the page has to be cut here.
EditPage::~EditPage()
{
    // closeEvent() does this too; the call here covers a page deleted without having been closed.
    OpenBooks::remove(this);
    EventBus::getDefault()->unsubscribe(this, {});
    // The bound editor may be one of this page's, which report on as they go, after the
    // tool bar went.
    for (const QMetaObject::Connection& connection : bindings) {
        disconnect(connection);
    }
}

// Read once, in the constructor: pages that already exist keep the panel they have.
void EditPage::setCataloguePanel(const PanelMaker& maker)
{
    cataloguePanelMaker() = maker;
}

// Looked up at each count, so a new report also takes effect for pages already open, and an empty
// one switches it off.
void EditPage::setTypedWordsReport(const TypedWordsReport& report)
{
    typedWordsReport() = report;
}

void EditPage::setBookSearch(const BookSearch& search)
{
    bookSearch() = search;
}

// The text is empty when the functions panel asks, and comes from the editor page otherwise.
// Without a search set the request is dropped.
void EditPage::openBookSearch(const QString& text)
{
    if (bookSearch()) {
        bookSearch()(window(), book, text);
    }
}

// The chooser returns the path, or an empty string for a cancelled choice. It must be callable, as
// outPutDocx() does not test it.
void EditPage::setSaveFileChooser(const SaveFileChooser& chooser)
{
    saveFileChooser() = chooser;
}

// Makes the widgets and layouts but connects nothing. mainSplitter holds the left column and the
// right side; the right side stacks topLayout, with the tool bar and later the style panel, above
// editSplitter with the editor pages.
void EditPage::setupUi()
{
    setObjectName(QStringLiteral("EditPage"));
    resize(1013, 591);
    auto* pageLayout = new QHBoxLayout(this);
    pageLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    pageLayout->setSpacing(6);
    pageLayout->setContentsMargins(6, 6, 6, 6);
    mainSplitter = new QSplitter(Qt::Horizontal, this);
    mainSplitter->setObjectName(QStringLiteral("mainSplitter"));
    mainSplitter->setHandleWidth(4);
    // Dragging the handle cannot shrink the column to nothing; the panels are folded away by
    // collapseLeftColumn(), which keeps the buttons in step.
    mainSplitter->setChildrenCollapsible(false);
    pageLayout->addWidget(mainSplitter);

    editLeft = new AutoMinWidthLayout(mainSplitter);
    editLeft->setObjectName(QStringLiteral("editLeft"));
    editLeft->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    // 32 is the width of the button strip alone, which is what remains when the panels are hidden.
    editLeft->setMinimumWidth(32);
    editLeft->setMaximumWidth(260);
    auto* leftLayout = new QHBoxLayout(editLeft);
    leftLayout->setObjectName(QStringLiteral("editLeftLayout"));
    leftLayout->setSpacing(1);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* buttonWidget = new QWidget(editLeft);
    buttonWidget->setObjectName(QStringLiteral("buttonWidget"));
    buttonWidget->setFixedWidth(32);
    auto* buttonLayout = new QVBoxLayout(buttonWidget);
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    buttonLayout->setSpacing(0);
    buttonLayout->setContentsMargins(1, 1, 1, 1);
    editLeftButtonGroup = new QButtonGroup(this);
    editLeftButtonGroup->setObjectName(QStringLiteral("editLeftButtonGroup"));
    // The constructor finds these buttons again by their object names, so a name changed here must
    // be changed there as well.
    for (const auto& [name, text] : {std::pair{"catalogue", "章节目录"}, std::pair{"functions", "更多功能"}}) {
        auto* button = new RotateButton(buttonWidget, -90);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QString::fromUtf8(text));
        button->setCheckable(true);
        button->setFixedHeight(70);
        buttonLayout->addWidget(button);
        editLeftButtonGroup->addButton(button);
    }
    buttonLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    leftLayout->addWidget(buttonWidget);
    editLeftStack = new QStackedWidget(editLeft);
    editLeftStack->setObjectName(QStringLiteral("editLeftStack"));
    editLeftStack->setMinimumWidth(200);
    editLeftStack->setMaximumWidth(260);
    leftLayout->addWidget(editLeftStack, 1);

    auto* editRight = new QWidget(mainSplitter);
    editRight->setObjectName(QStringLiteral("editRight"));
    editRight->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* rightLayout = new QVBoxLayout(editRight);
    rightLayout->setObjectName(QStringLiteral("editRightLayout"));
    rightLayout->setSpacing(4);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    // Kept as a member because textStylePanel() later adds its panel to it, below the tool bar.
    topLayout = new QVBoxLayout();
    topLayout->setObjectName(QStringLiteral("editTopLayout"));
    topLayout->setSpacing(0);
    rightLayout->addLayout(topLayout);

    toolWidget = new QWidget(editRight);
    toolWidget->setObjectName(QStringLiteral("toolWidget"));
    toolWidget->setFixedHeight(52);
    auto* toolLayout = new QHBoxLayout(toolWidget);
    toolLayout->setObjectName(QStringLiteral("toolLayout"));
    toolLayout->setSpacing(1);
    toolLayout->setContentsMargins(5, 3, 5, 3);
    undoButton = toolButton(toolWidget, QStringLiteral("undo"), QStringLiteral("撤销"), QStringLiteral(":/res/svg/ic_undo.svg"));
    undoButton->setEnabled(false);
    redoButton = toolButton(toolWidget, QStringLiteral("redo"), QStringLiteral("重做"), QStringLiteral(":/res/svg/ic_redo.svg"));
    redoButton->setEnabled(false);
    copyAllButton = toolButton(toolWidget, QStringLiteral("copyAll"), QStringLiteral("复制"), QStringLiteral(":/res/svg/ic_copy.svg"));
    copyAllButton->setToolTip(QStringLiteral("一键复制"));
    copyAllButton->setMinimumWidth(50);
    typesetButton = toolButton(toolWidget, QStringLiteral("typeset"), QStringLiteral("排版"), QStringLiteral(":/res/svg/ic_typeset.svg"));
    fontStyleButton = toolButton(toolWidget, QStringLiteral("fontStyle"), QStringLiteral("样式"), QStringLiteral(":/res/svg/ic_font.svg"));
    fontStyleButton->setCheckable(true);
    outPutDocxButton = toolButton(toolWidget, QStringLiteral("outPutDocx"), QStringLiteral("导出"), QStringLiteral(":/res/svg/ic_output.svg"));
    cloudDownloadButton = toolButton(toolWidget, QStringLiteral("cloudDownload"), QStringLiteral("拉取云端"),
                                     QStringLiteral(":/res/svg/ic_cloud_download.svg"));
    saveButton = toolButton(toolWidget, QStringLiteral("save"), QStringLiteral("已保存"), QStringLiteral(":/res/svg/ic_save.svg"));
    saveButton->setEnabled(false);
    // The braced list needs one element type, hence the casts. The save button is not in it
    // because it goes to the right of the stretching spacer.
    for (QWidget* button : {static_cast<QWidget*>(undoButton), static_cast<QWidget*>(redoButton),
                            static_cast<QWidget*>(copyAllButton), static_cast<QWidget*>(typesetButton),
                            static_cast<QWidget*>(fontStyleButton), static_cast<QWidget*>(outPutDocxButton),
                            static_cast<QWidget*>(cloudDownloadButton)}) {
        toolLayout->addWidget(button);
    }
    toolLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    toolLayout->addWidget(saveButton);
    addStatisticsFrames(toolLayout);
    topLayout->addWidget(toolWidget);

    editSplitter = new QSplitter(Qt::Horizontal, editRight);
    editSplitter->setObjectName(QStringLiteral("editSplitter"));
    editSplitter->setOpaqueResize(true);
    editSplitter->setHandleWidth(4);
    editSplitter->setChildrenCollapsible(false);
    editSplitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    rightLayout->addWidget(editSplitter);

    // The order of these calls fixes the indexes: 0 for the left column, 1 for the editors.
    mainSplitter->addWidget(editLeft);
    mainSplitter->addWidget(editRight);
    // Only the editors' side has a stretch factor, so a wider window gives its extra width to
    // them.
    mainSplitter->setStretchFactor(1, 1);
}

void EditPage::addStatisticsFrames(QLayout* toolLayout)
{
    const auto frame = [&](const char* name, const char* layoutName, QLabel* upper, QLabel* lower) {
        auto* box = new QFrame(toolWidget);
        box->setObjectName(QString::fromLatin1(name));
        box->setMinimumWidth(86);
        auto* layout = new QVBoxLayout(box);
        layout->setObjectName(QString::fromLatin1(layoutName));
        layout->setSpacing(0);
        layout->setContentsMargins(5, 4, 5, 4);
        // The labels are made without a parent; the box takes them over here and deletes them with
        // itself.
        for (QLabel* label : {upper, lower}) {
            label->setParent(box);
            label->setAlignment(Qt::AlignCenter);
            layout->addWidget(label);
        }
        toolLayout->addWidget(box);
    };
    const auto label = [](const char* name, const QString& text = QString()) {
        auto* label = new QLabel(text);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    wordCount = label("wordCount");
    wordSpeed = label("wordSpeed");
    useTime = label("useTime");
    freeTime = label("freeTime");
    frame("wordCountFrame", "_5", label("wordCountLabel", QStringLiteral("本次码字(字)")), wordCount);
    frame("wordSpeedFrame", "_6", label("wordSpeedLabel", QStringLiteral("码字速度(字/时)")), wordSpeed);
    // In the two boxes above the upper line is a fixed caption; here both lines change with the
    // statistics.
    frame("timeFrame", "verticalLayout_2", useTime, freeTime);
}

// Makes the panel at the first call and returns the same one afterwards. It starts hidden, and the
// caller decides whether it shows.
QWidget* EditPage::textStylePanel()
{
    if (!fontFrame) {
        fontFrame = new TextStylePanel(toolWidget->parentWidget());
        fontFrame->hide();
        // Opening and removing pages update only a panel that already exists, so a late one has to
        // take its state from the pages open now.
        fontFrame->setEnabled(!editWidgets.isEmpty());
        topLayout->addWidget(fontFrame);
    }
    return fontFrame;
}

void EditPage::setQSS()
{
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/mainwindow/page/edit/editpage.qss"));
}

QSharedPointer<OneBook> EditPage::getBook() const
{
    return book;
}

QList<EditWidget*> EditPage::getEditWidgets() const
{
    return editWidgets;
}

ChapterEdit* EditPage::boundEditor() const
{
    return bound;
}

// Adds an empty page at the right end and returns it; the two overloads then load a chapter into
// it. The signals are connected before that, so nothing the page reports while loading is lost.
EditWidget* EditPage::openChapterNewEditWidget()
{
    // Made in its place: moving a made page under the styled page restyles all of it.
    auto* page = new EditWidget(editSplitter);
    editWidgets.append(page);
    editSplitter->addWidget(page);
    toolWidget->setEnabled(true);
    if (fontFrame) {
        fontFrame->setEnabled(true);
    }
    saveButton->show();
    connect(page, &EditWidget::onClosed, this, &EditPage::removeEditWidget);
    connect(page, &EditWidget::moveTabRequested, this, &EditPage::adoptTab);
    connect(page, &EditWidget::onTextCountAdd, this, &EditPage::onTextCountAdd);
    connect(page, &EditWidget::onBookFullTextSearch, this, &EditPage::openBookSearch);
    showPageTitles();
    return page;
}

// The index is a position in editWidgets, as handed out by showPageTitles(), or NEW_PAGE. For an
// index out of range value() gives null and the request is dropped.
void EditPage::adoptTab(const TabMsg& msg, int index)
{
    if (index == EditWidget::NEW_PAGE) {
        openChapterNewEditWidget(msg);
    } else if (EditWidget* target = editWidgets.value(index)) {
        target->editChapter(msg);
    }
}

// The numbers are positions, not fixed names, so this runs after every added or removed page: when
// the first of three pages closes, the other two become 页面1 and 页面2.
void EditPage::showPageTitles()
{
    QStringList titles;
    for (int n = 0; n < editWidgets.size(); ++n) {
        titles << QStringLiteral("页面%1").arg(n + 1);
    }
    for (int n = 0; n < editWidgets.size(); ++n) {
        editWidgets[n]->setPageTitles(titles, n);
    }
}

EditWidget* EditPage::openChapterNewEditWidget(const TabMsg& msg)
{
    EditWidget* page = openChapterNewEditWidget();
    page->editChapter(msg);
    return page;
}

EditWidget* EditPage::openChapterNewEditWidget(const QSharedPointer<OneChapter>& chapter)
{
    EditWidget* page = openChapterNewEditWidget();
    page->editChapter(chapter);
    return page;
}

// Takes the page off the list but does not delete it; the pointer is only compared. When the last
// page goes, the tool bar returns to its state from before the first one.
void EditPage::removeEditWidget(QWidget* widget)
{
    editWidgets.removeAll(static_cast<EditWidget*>(widget));
    showPageTitles();
    if (editWidgets.isEmpty()) {
        toolWidget->setEnabled(false);
        if (fontFrame) {
            fontFrame->setEnabled(false);
        }
        saveButton->hide();
    }
}

// Picks the page in a fixed order: one that already has the chapter, then a new page if there is
// none, then a page whose first chapter has the same type, and at last the first page. A second
// page is opened only beside a single page of another type; with two or more pages no further one
// is made here.
void EditPage::onOpenChapter(const QSharedPointer<OneChapter>& chapter)
{
    if (!chapter) {
        return;
    }
    for (EditWidget* page : editWidgets) {
        if (page->hasChapter(chapter) != -1) {
            page->editChapter(chapter);
            return;
        }
    }
    if (editWidgets.isEmpty()) {
        openChapterNewEditWidget(chapter);
        return;
    }
    const int kind = EditWidget::chapterType(chapter);
    if (editWidgets.size() == 1) {
        // A chapter without a subsection never opens a second page; it goes into the only one,
        // whatever its type.
        if (chapter->getOneSubsection() && kind != editWidgets.first()->getFirstChapterType()) {
            openChapterNewEditWidget(chapter);
        } else {
            editWidgets.first()->editChapter(chapter);
        }
        return;
    }
    for (EditWidget* page : editWidgets) {
        if (page->getFirstChapterType() == kind) {
            page->editChapter(chapter);
            return;
        }
    }
    editWidgets.first()->editChapter(chapter);
}

// A click on the button of the panel that is open folds the column; any other click opens or
// switches to the button's panel.
void EditPage::onLeftButtonClicked(int id)
{
    QAbstractButton* button = editLeftButtonGroup->button(id);
    if (!button) {
        return;
    }
    // isHidden() tells only whether the stack itself was hidden, so the answer holds even while
    // the whole page is not on screen.
    if (!editLeftStack->isHidden() && editLeftStack->currentIndex() == id) {
        collapseLeftColumn(id);
        return;
    }
    // Folding switched this off. It must be on again so that a later change of panel unchecks the
    // other button.
    editLeftButtonGroup->setExclusive(true);
    editLeftStack->show();
    button->setChecked(true);
    editLeftStack->setCurrentIndex(id);
    editLeft->updateMinMaxWidth();
}

void EditPage::collapseLeftColumn(int id)
{
    // An exclusive group does not let its checked button be unchecked, so this has to come before
    // setChecked(false).
    editLeftButtonGroup->setExclusive(false);
    editLeftStack->hide();
    if (QAbstractButton* button = editLeftButtonGroup->button(id)) {
        button->setChecked(false);
    }
    editLeft->updateMinMaxWidth();
    // The splitter keeps the column's old share unless told: the editor takes it.
    mainSplitter->setSizes({editLeft->minimumWidth(), mainSplitter->width()});
}

// Moves the tool bar to another editor, or to none for null. The old connections go first;
// otherwise the former editor's save status would still show on the button.
void EditPage::initToolButton(ChapterEdit* editor)
{
    for (const QMetaObject::Connection& connection : bindings) {
        disconnect(connection);
    }
    bindings.clear();
    bound = editor;
    if (!editor) {
        return;
    }
    // The signals tell only of changes, so the present state is read once here, and the save
    // status likewise at the end.
    showUndoRedo();
    bindings << connect(editor, &QTextEdit::undoAvailable, this, &EditPage::showUndoRedo)
             << connect(editor, &QTextEdit::redoAvailable, this, &EditPage::showUndoRedo)
             << connect(editor, &ChapterEdit::onReadOnlyChanged, this, &EditPage::showUndoRedo)
             << connect(editor->saver(), &ChapterSaver::onSaveAvailable, this, &EditPage::showSaveStatus);
    showSaveStatus(editor->saver()->getSaveStatus());
}

// Asks the document instead of using the bool the Qt signals carry, so one slot can serve undo,
// redo and read-only changes alike.
void EditPage::showUndoRedo()
{
    const bool writable = bound && !bound->isReadOnly();
    undoButton->setEnabled(writable && bound->document()->isUndoAvailable());
    redoButton->setEnabled(writable && bound->document()->isRedoAvailable());
}

// Typing gives 未保存, clickable and with the red point; the running job gives 保存中, with the point
// but not clickable, since nothing has changed since it began; Saved clears the point.
void EditPage::showSaveStatus(ChapterSaver::Status status)
{
    saveButton->setEnabled(status == ChapterSaver::Status::Unsaved);
    saveButton->setShowRedPoint(status != ChapterSaver::Status::Saved, 0);
    saveButton->setText(status == ChapterSaver::Status::Saved     ? QStringLiteral("已保存")
                        : status == ChapterSaver::Status::Unsaved ? QStringLiteral("未保存")
                                                                  : QStringLiteral("保存中"));
}

// 1 copies the title, 2 the title and the content, and any other value the content alone.
void EditPage::copyText(int what)
{
    if (!bound) {
        return;
    }
    QWidget* where = bound->parentWidget() ? bound->parentWidget() : bound.data();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        ToastDialog::error(where, QStringLiteral("无法设置剪贴板"));
        return;
    }
    const QString name = bound->getChapter()->name();
    // The title can still be copied when the text could not be read; the other two are refused, so
    // an empty text never lands on the clipboard as the chapter's content.
    if (what != 1 && bound->holdsUnreadableText()) {
        // The editor shows nothing in place of the text.
        ToastDialog::error(where, QStringLiteral("复制章节【%1】的内容失败，无法读取章节内容").arg(name));
        return;
    }
    // The content is taken from the editor's document, so changes not saved yet are copied too.
    switch (what) {
    case 1:
        clipboard->setText(name);
        ToastDialog::info(where, QStringLiteral("已复制章节标题"));
        break;
    case 2:
        clipboard->setText(name + QStringLiteral("\n\n") + storedText(bound->document()));
        ToastDialog::info(where, QStringLiteral("已复制章节标题和内容"));
        break;
    default:
        clipboard->setText(storedText(bound->document()));
        ToastDialog::info(where, QStringLiteral("已复制章节内容"));
        break;
    }
}

// The chapter is passed by value to keep it alive while the file dialog runs its event loop,
// during which the editor it came from may close.
void EditPage::outPutDocx(QSharedPointer<OneChapter> chapter)
{
    if (!chapter) {
        return;
    }
    const QString name = chapter->name();
    const QPointer<EditPage> self(this);
    const QString path =
        saveFileChooser()(this, QStringLiteral("导出DOCX"), BookManager::fixPathComponent(name), QStringLiteral("WORD文档(*.docx)"));
    // The page may have been deleted while the dialog was open, so self is tested before any
    // member is touched. An empty path means the user cancelled.
    if (!self || path.isEmpty()) {
        return;
    }
    // Tells a failed read from an empty chapter: the empty one is still exported, the failed one
    // stops before a document is made.
    bool readable = false;
    const QString text = chapter->getText(&readable);
    if (!readable) {
        ToastDialog::error(this, QStringLiteral("导出章节【%1】失败，无法读取章节内容").arg(name));
        return;
    }
    ChapterDocxMaker maker(path);
    if (maker.make(name, text)) {
        ToastDialog::success(this, QStringLiteral("已导出章节【%1】").arg(name));
    } else {
        ToastDialog::error(this, QStringLiteral("导出章节【%1】失败，%2").arg(name, maker.errorMessage()));
    }
}

// msg carries no type of its own; the event number decides it, so each payload call must name the
// same event as its case.
void EditPage::onEventBus(int event, void* msg)
{
    switch (event) {
    case EVENT_EDITOR_FOCUSED:
        initToolButton(Bus::payload<EVENT_EDITOR_FOCUSED>(msg));
        break;
    case EVENT_OPEN_CHAPTER:
        // The event reaches the pages of other books as well, so a page takes only the chapters of
        // its own book.
        if (const auto* chapter = Bus::payload<EVENT_OPEN_CHAPTER>(msg);
            chapter && *chapter && (*chapter)->getOneBook() == book) {
            onOpenChapter(*chapter);
        }
        break;
    case EVENT_TEXT_STYLE_CHANGED:
        setTextStyle();
        break;
    case EVENT_EDIT_CONFIG_CHANGED:
        setEditConfig();
        break;
    default:
        break;
    }
}

void EditPage::setTextStyle()
{
    for (EditWidget* page : editWidgets) {
        page->setTextStyle();
    }
}

void EditPage::setEditConfig()
{
    for (EditWidget* page : editWidgets) {
        page->setEditConfig();
    }
}

void EditPage::refreshTabTitles()
{
    for (EditWidget* page : editWidgets) {
        page->refreshTabTitles();
    }
}

// Stores the texts of all pages before a close. False means the page must stay open, because a
// save failed or the page itself is gone; the first failure ends the loop, so later pages are not
// flushed.
bool EditPage::requireClose()
{
    const QPointer<EditPage> self(this);
    // Flushing runs the event loop, in which pages can close and change editWidgets. The loop
    // therefore walks a copy whose entries turn null when their page is deleted.
    QList<QPointer<EditWidget>> pages;
    for (EditWidget* page : editWidgets) {
        pages << page;
    }
    for (const QPointer<EditWidget>& page : pages) {
        if (page && !page->flushSaves()) {
            return false;
        }
    }
    // The loop uses locals only, so reaching this line is harmless even if the page was deleted
    // during a wait; self is then null and the answer false.
    return self;
}

void EditPage::closeEvent(QCloseEvent* event)
{
    InitWidget::closeEvent(event);
    OpenBooks::remove(this);
    // A write that may wait for another connection's lock on the file: on the pool, so the
    // window never waits with it, and counted, so a close of the book's file waits for it.
    LambdaThread::startVoid([book = book, work = BookWork(book)] { book->deleteOverTimeRecycle(); }, nullptr, {});
    // The close uploads whatever is pending; the hide that follows has nothing left.
    stats.takePending();
    // Called whether or not anything was pending, unlike in hideEvent().
    uploadWordCount();
}

void EditPage::hideEvent(QHideEvent* event)
{
    InitWidget::hideEvent(event);
    // takePending() also clears what it returns, so the same words do not cause a second upload.
    if (stats.takePending() > 0) {
        uploadWordCount();
    }
}

void EditPage::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId) {
        InitWidget::timerEvent(event);
        return;
    }
    // The statistics tick on while the page is hidden and are told so; only the labels are left
    // alone until it shows again.
    stats.tick(isHidden());
    if (!isHidden()) {
        initWriteMessage();
    }
}

// Called for each save that was not skipped or superseded, with 0 or a negative count too.
void EditPage::onTextCountAdd(qlonglong addCount)
{
    const bool uploadDue = stats.addCount(addCount);
    if (typedWordsReport()) {
        // The report gets the size of the change without its sign, so -3 is reported as 3, while
        // the statistics above receive -3. One save counts at most 15 words either way, so the
        // cast to int loses nothing.
        typedWordsReport()(int(qAbs(addCount)));
    }
    initWriteMessage();
    if (uploadDue) {
        uploadWordCount();
    }
}

// Replaces the whole statistics object, so anything counted before the call is dropped.
void EditPage::setStatisticsClock(const WriteStatistics::Clock& clock)
{
    stats = WriteStatistics(clock);
}

const WriteStatistics& EditPage::statistics() const
{
    return stats;
}

void EditPage::uploadWordCount()
{
    WriteRecordUpload::uploadWordCount(this);
}

void EditPage::initWriteMessage()
{
    wordCount->setText(stats.wordCountText());
    wordSpeed->setText(stats.wordSpeedText());
    useTime->setText(stats.useTimeText());
    freeTime->setText(stats.freeTimeText());
}
