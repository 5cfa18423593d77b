/*
 * Keeps one tab record per chapter in a model and shows the matching editors in a stack under a
 * tab bar, creating an editor when its tab is first needed. Start-up has two stages: the first
 * show brings up the text of the chapter opened last, and a zero timer started by the first paint
 * then binds the bar to the model. Until that binding, shownChapter carries the choice of tab;
 * afterwards the bar's signals drive which editor shows and which tab closes. Tabs move between
 * pages by handing over the live editor, so attach() and detach() must stay exact counterparts.
 */
#include "editor/editwidget.h"

#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "core/bus.h"
#include "core/constants.h"
#include "core/ui/skinmanager.h"
#include "core/utils.h"
#include "editor/chapteredit.h"
#include "editor/chaptersaver.h"
#include "editor/findandreplacewidget.h"
#include "shell/tabbarmodel.h"
#include "shell/toastdialog.h"
#include "widgets/customtab.h"
#include "widgets/customtabbar.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

// The subType() of a volume whose chapters get the outline icon; other values get the chapter
// icon.
constexpr int OUTLINE_SUB_TYPE = 2;

// The record carries its chapter in a QVariant; a record holding none, or another type, yields a
// null pointer, which callers have to expect.
QSharedPointer<OneChapter> chapterOf(const TabMsg& msg)
{
    return msg.data.value<QSharedPointer<OneChapter>>();
}

} // namespace

// The model is created here but not given to the bar; init() does that after the first frame.
// Icons are drawn already, because editChapter() may add records before then and copies the icons
// into them.
EditWidget::EditWidget(QWidget* parent)
    : QFrame(parent)
    , model(new TabBarModel(this))
    , bar(new CustomTabBar(this))
    , editStackedWidget(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("EditWidget"));
    resize(691, 465);
    setMinimumWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("vboxLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(6, 4, 6, 6);
    bar->setObjectName(QStringLiteral("tabBar"));
    bar->setFixedHeight(34);
    bar->setShowBaseLine(false);
    bar->setTabInterval(2);
    editStackedWidget->setObjectName(QStringLiteral("editStackedWidget"));
    layout->addWidget(bar);
    layout->addWidget(editStackedWidget);
    initIcon();
}

EditWidget::~EditWidget()
{
    EventBus::getDefault()->unsubscribe(this, {});
}

// Until init() has run, this is where the remembered chapter gets its editor. On an empty page
// hasChapter() gives -1 and editorAt(-1) gives null, so nothing happens.
void EditWidget::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (!initialized) {
        // The record shown last gets its editor now, the others when their tabs show.
        if (ChapterEdit* editor = editorAt(hasChapter(shownChapter.toStrongRef()))) {
            editStackedWidget->setCurrentWidget(editor);
        }
    }
}

void EditWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // The tabs come right after the first frame, which shows the text sooner without them.
    if (!initialized && initTimerId == -1) {
        // Further paints can arrive before the timer fires; the check on initTimerId keeps them
        // from starting a second one.
        initTimerId = startTimer(0);
    }
}

void EditWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != initTimerId) {
        QFrame::timerEvent(event);
        return;
    }
    // Qt timers repeat, so it is killed at its first tick. With initialized set, paintEvent() does
    // not start it again although the id is back to -1.
    killTimer(initTimerId);
    initTimerId = -1;
    initialized = true;
    init();
}

// The order matters: the current tab is chosen before currentChanged is connected, so restoring it
// does not run onEditStackedChanged(). That is why the focus is set by hand here.
void EditWidget::init()
{
    initIcon();
    EventBus::getDefault()->subscribe(this, {EVENT_CATALOGUE_ITEM_DELETED, EVENT_DEAL_SENSITIVE, EVENT_CHAPTER_TEXT_CHANGED});
    connect(SkinManager::instance(), &SkinManager::skinChanged, this, &EditWidget::initIcon);
    bar->setModel(model);
    // The record opened or adopted last is the one shown.
    if (const int shown = hasChapter(shownChapter.toStrongRef()); shown >= 0) {
        bar->setCurrentIndex(shown);
    }
    if (QWidget* current = editStackedWidget->currentWidget()) {
        current->setFocus(Qt::OtherFocusReason);
    }
    connect(bar, &CustomTabBar::currentChanged, this, &EditWidget::onEditStackedChanged);
    connect(bar, &CustomTabBar::tabCloseRequested, this, [this](int index) { return tabCloseRequested(index, false); });
    connect(bar, &CustomTabBar::tabRightClicked, this, &EditWidget::onTabMenu);
    buildTabMenu();
}

// Runs at construction, in init() and at each skin change; the remembered colour makes a repeat
// with an unchanged palette cheap.
void EditWidget::initIcon()
{
    const QColor color = palette().color(QPalette::Text);
    if (color == iconColor && !chapterIcon.isNull()) {
        return; // drawn in this colour already
    }
    iconColor = color;
    const QString placeholder = QStringLiteral("#333333");
    chapterIcon = Utils::changeSvgColor(Constants::SVG_CHAPTER_PATH, color, QSize(16, 16), placeholder);
    outlineIcon = Utils::changeSvgColor(Constants::SVG_OUTLINE_PATH, color, QSize(16, 16), placeholder);
    lockIcon = Utils::changeSvgColor(QStringLiteral(":/res/svg/ic_lock.svg"), color, QSize(10, 10), placeholder);
    // The records are written in place, past the model's setData(), so the bar and its tabs are
    // asked to repaint below.
    for (TabMsg& msg : model->tabs()) {
        msg.icon = iconFor(chapterOf(msg));
        msg.readOnlyIcon = lockIcon;
    }
    bar->update();
    for (int i = 0; i < bar->count(); ++i) {
        if (CustomTab* tab = bar->tabAt(i)) {
            tab->update();
        }
    }
}

QPixmap EditWidget::iconFor(const QSharedPointer<OneChapter>& chapter) const
{
    return chapterType(chapter) == OUTLINE_SUB_TYPE ? outlineIcon : chapterIcon;
}

void EditWidget::buildTabMenu()
{
    tabMenu = new QMenu(this);
    tabMenu->setObjectName(QStringLiteral("tabMenu"));
    closeAction = tabMenu->addAction(QStringLiteral("关闭"));
    readOnlyAction = tabMenu->addAction(QStringLiteral("只读"));
    readOnlyAction->setCheckable(true);
    moveMenu = tabMenu->addMenu(QStringLiteral("移动至"));
    moveMenu->setObjectName(QStringLiteral("moveMenu"));
    newPageAction = moveMenu->addAction(QStringLiteral("新页面"));
    moveMenu->addSeparator();
    closeAllAction = tabMenu->addAction(QStringLiteral("关闭所有"));
}

// Brings the menu up to date for one tab just before it shows. Separate from onTabMenu(), it also
// works before init(), building the menu if needed.
QMenu* EditWidget::prepareTabMenu(int index)
{
    if (!tabMenu) {
        buildTabMenu();
    }
    // Entries 0 and 1 are the new-page action and the separator and stay; the page entries after
    // them are rebuilt each time. Removing an action does not free it, hence the delete.
    const QList<QAction*> entries = moveMenu->actions();
    for (int i = 2; i < entries.size(); ++i) {
        moveMenu->removeAction(entries[i]);
        delete entries[i];
    }
    for (int n = 0; n < pageTitles.size(); ++n) {
        QAction* entry = moveMenu->addAction(pageTitles[n]);
        // The page number is the entry's data. newPageAction carries none, so onTabMenu() tests
        // for it before looking at the data.
        entry->setData(n);
        entry->setEnabled(n != ownPage);
    }
    const int tabs = model->rowCount();
    // A new page needs room for it (four at most) and a tab that stays behind. With 3 pages and 2
    // tabs it is offered; with 4 pages, or with a single tab, it is not. The submenu itself opens
    // when there is another page to go to or a second tab to split off.
    newPageAction->setEnabled(pageTitles.size() <= 3 && tabs >= 2);
    moveMenu->setEnabled(pageTitles.size() > 1 || tabs >= 2);
    readOnlyAction->setChecked(index >= 0 && index < tabs && model->tabs().at(index).onlyRead);
    return tabMenu;
}

void EditWidget::onTabMenu(int index, QMouseEvent*)
{
    if (index < 0 || index >= model->rowCount()) {
        return;
    }
    // exec() runs its own event loop, in which this page can be destroyed or lose tabs, so both
    // the page and the index are checked again afterwards.
    const QPointer<EditWidget> self(this);
    QAction* chosen = prepareTabMenu(index)->exec(QCursor::pos());
    if (!self || !chosen || index >= model->rowCount()) {
        return;
    }
    if (chosen == closeAction) {
        bar->requestCloseTab(bar->tabAt(index));
    } else if (chosen == readOnlyAction) {
        toggleReadOnly(index);
    } else if (chosen == closeAllAction) {
        // Works on a copied list of tabs instead of indexes, since indexes shift with each close.
        // Closing the last tab closes the page too, hence the guarded bar; a tab the bar no longer
        // knows is skipped.
        const QList<CustomTab*> tabs = bar->getTabs();
        const QPointer<CustomTabBar> guardedBar(bar);
        for (CustomTab* tab : tabs) {
            if (!guardedBar || guardedBar->tabIndex(tab) < 0) {
                continue;
            }
            guardedBar->requestCloseTab(tab);
        }
    } else if (chosen == newPageAction) {
        moveTab(index, NEW_PAGE);
    } else if (chosen->data().isValid()) {
        moveTab(index, chosen->data().toInt());
    }
}

// The flag lives in the tab record, so it also holds for a tab without an editor: editorAt()
// applies it when it makes one.
void EditWidget::toggleReadOnly(int index)
{
    if (index < 0 || index >= model->rowCount()) {
        return;
    }
    TabMsg& msg = model->tabs()[index];
    msg.onlyRead = !msg.onlyRead;
    if (readOnlyAction) {
        readOnlyAction->setChecked(msg.onlyRead);
    }
    if (auto* editor = qobject_cast<ChapterEdit*>(msg.widget)) {
        editor->setUserReadOnly(msg.onlyRead);
    }
    bar->update();
    if (CustomTab* tab = bar->tabAt(index)) {
        tab->update();
    }
}

// Compares the chapter's current name with the text in the record and writes and repaints just the
// rows that differ.
void EditWidget::refreshTabTitles()
{
    for (int row = 0; row < model->rowCount(); ++row) {
        const QSharedPointer<OneChapter> chapter = chapterOf(model->tabs().at(row));
        const QString name = chapter ? chapter->row().name() : QString();
        if (chapter && name != model->tabs().at(row).text) {
            model->setData(model->index(row), name, AbstractTabBarModel::TextRole);
            if (CustomTab* tab = bar->tabAt(row)) {
                tab->update();
            }
        }
    }
}

// The titles are kept until prepareTabMenu() builds the page entries; own marks the entry to
// disable and the target moveTab() refuses.
void EditWidget::setPageTitles(const QStringList& titles, int own)
{
    pageTitles = titles;
    ownPage = own;
}

// Hands a tab to another page. editorAt() makes the editor if the tab was never shown, and the
// record is copied after that so that it includes the editor.
void EditWidget::moveTab(int index, int page)
{
    if ((page != NEW_PAGE && page == ownPage) || !editorAt(index)) {
        return;
    }
    const TabMsg msg = model->tabs().at(index);
    // The receiver has to adopt the editor during this emit. Its attach() puts the editor into its
    // own stack, which takes it out of this one; the check below relies on that to tell whether
    // the move happened.
    emit moveTabRequested(msg, page);
    if (editStackedWidget->indexOf(msg.widget) >= 0) {
        return; // nobody adopted the editor: the tab stays
    }
    // The record is removed last, because tabCloseRequested() looks the editor up in it and counts
    // the rows to see whether this was the last tab. The page is then deleted through
    // deleteLater(), so the model is still there for removeTab().
    tabCloseRequested(index, true);
    model->removeTab(index, 1);
}

// A chapter already open in this page is brought to the front instead of getting a second tab. A
// null chapter is ignored.
void EditWidget::editChapter(const QSharedPointer<OneChapter>& chapter)
{
    if (!chapter) {
        return;
    }
    const int open = hasChapter(chapter);
    if (open >= 0) {
        shownChapter = chapter;
        bar->setCurrentIndex(open);
        // Called directly because before init() the bar has no connection that would switch the
        // stack.
        onEditStackedChanged(open);
        return;
    }
    TabMsg msg(chapter->name(), iconFor(chapter), lockIcon, Qt::AlignVCenter);
    msg.data = QVariant::fromValue(chapter);
    showTab(model->addTab(msg));
}

// Takes over a tab from another page together with its live editor, so unsaved text and undo steps
// are not rebuilt. A record without an editor is ignored.
void EditWidget::editChapter(const TabMsg& msg)
{
    auto* editor = qobject_cast<ChapterEdit*>(msg.widget);
    if (!editor) {
        return;
    }
    attach(editor);
    showTab(model->addTab(msg));
}

// Returns the editor of a row, creating it on first use and storing it in the record. An index out
// of range gives null, so callers may pass -1.
ChapterEdit* EditWidget::editorAt(int index)
{
    if (index < 0 || index >= model->rowCount()) {
        return nullptr;
    }
    TabMsg& msg = model->tabs()[index];
    if (!msg.widget) {
        auto* editor = new ChapterEdit(chapterOf(msg), editStackedWidget);
        editor->setUserReadOnly(msg.onlyRead);
        msg.widget = editor;
        attach(editor);
    }
    return qobject_cast<ChapterEdit*>(msg.widget);
}

// Each part waits for its stage: on a page not yet visible the editor is left to showEvent(), and
// before init() the bar is left alone. shownChapter is what both pick up later.
void EditWidget::showTab(int row)
{
    shownChapter = chapterOf(model->tabs().at(row));
    if (isVisible()) {
        editStackedWidget->setCurrentWidget(editorAt(row));
    }
    if (initialized) {
        bar->setCurrentIndex(row);
    }
}

// Old connections to this page are dropped first, so attaching an editor twice does not report its
// word counts twice.
void EditWidget::attach(ChapterEdit* editor)
{
    disconnect(editor, nullptr, this, nullptr);
    disconnect(editor->saver(), nullptr, this, nullptr);
    connect(editor->saver(), &ChapterSaver::onTextCountAdd, this, &EditWidget::onTextCountAdd);
    connect(editor, &ChapterEdit::onFindAndReplaceAction, this, &EditWidget::showAndHideFindAndReplaceWidget);
    // With this page as the lambda's context, the disconnect in detach() removes this connection
    // as well.
    connect(editor, &ChapterEdit::onFindText, this, [this](qlonglong count) {
        if (findAndReplaceWidget) {
            findAndReplaceWidget->setFindCount(int(count));
        }
    });
    if (findAndReplaceWidget) {
        connectFindBar(editor);
    }
    editStackedWidget->addWidget(editor);
}

// Must run once per editor: attach() calls it when the find bar exists already, findBar() for the
// editors that were there before it.
void EditWidget::connectFindBar(ChapterEdit* editor)
{
    connect(findAndReplaceWidget, &FindAndReplaceWidget::onHide, editor, &ChapterEdit::onFindAndReplaceHide);
    connect(findAndReplaceWidget, &FindAndReplaceWidget::searchTextChanged, editor, &ChapterEdit::setSearchText);
    connect(findAndReplaceWidget, &FindAndReplaceWidget::searchText, editor, &ChapterEdit::searchText);
    connect(findAndReplaceWidget, &FindAndReplaceWidget::replace, editor, &ChapterEdit::replaceText);
}

FindAndReplaceWidget* EditWidget::findBar()
{
    if (!findAndReplaceWidget) {
        findAndReplaceWidget = new FindAndReplaceWidget(this);
        findAndReplaceWidget->setObjectName(QStringLiteral("findAndReplaceWidget"));
        findAndReplaceWidget->hide();
        // Between the tab bar and the editors.
        static_cast<QBoxLayout*>(layout())->insertWidget(1, findAndReplaceWidget);
        for (ChapterEdit* editor : chapterEdits()) {
            connectFindBar(editor);
        }
    }
    return findAndReplaceWidget;
}

// Gives the row of the chapter or -1. A null chapter is never found, even if some record holds
// none.
int EditWidget::hasChapter(const QSharedPointer<OneChapter>& chapter) const
{
    const QList<TabMsg>& tabs = model->tabs();
    for (int i = 0; i < tabs.size(); ++i) {
        if (chapter && chapterOf(tabs[i]) == chapter) {
            return i;
        }
    }
    return -1;
}

// A missing chapter or volume counts as type 0, as does a subType() that is not a number.
int EditWidget::chapterType(const QSharedPointer<OneChapter>& chapter)
{
    const QSharedPointer<OneSubsection> volume = chapter ? chapter->getOneSubsection() : nullptr;
    return volume ? volume->subType().toInt() : 0;
}

int EditWidget::getFirstChapterType() const
{
    return model->rowCount() == 0 ? 0 : chapterType(chapterOf(model->tabs().first()));
}

// Answers whether the tab may go; false keeps it. The record itself is not removed here. With
// moving set, the editor is released alive; otherwise it is closed and deleted, unless its saver
// reports anything but Saved. A tab that never had an editor closes without a check.
bool EditWidget::tabCloseRequested(int index, bool moving)
{
    if (index < 0 || index >= model->rowCount()) {
        return false;
    }
    auto* editor = qobject_cast<ChapterEdit*>(model->tabs().at(index).widget);
    if (moving) {
        if (!editor) {
            return false;
        }
        detach(editor);
    } else if (editor) {
        if (editor->saver()->getSaveStatus() != ChapterSaver::Status::Saved) {
            ToastDialog::error(editor, QStringLiteral("章节内容未保存，请保存后再关闭"));
            return false;
        }
        editor->close();
        editor->deleteLater();
    }
    // After a move the editor already sits in the other page's stack, so this applies to a normal
    // close.
    if (editor && editStackedWidget->indexOf(editor) >= 0) {
        editStackedWidget->removeWidget(editor);
    }
    // The closing tab is still counted: with 2 rows one remains and the page stays, with 1 row the
    // page goes too.
    if (model->rowCount() == 1) {
        close();
        deleteLater();
    }
    return true;
}

// Undoes attach(). The find bar's signals have the bar as their sender, so they need their own
// disconnect; otherwise this page's searches and replacements would still reach the moved editor.
// Connections the new page has already made are untouched.
void EditWidget::detach(ChapterEdit* editor)
{
    disconnect(editor, nullptr, this, nullptr);
    disconnect(editor->saver(), nullptr, this, nullptr);
    disconnect(this, nullptr, editor, nullptr);
    if (findAndReplaceWidget) {
        disconnect(findAndReplaceWidget, nullptr, editor, nullptr);
    }
}

void EditWidget::showAndHideFindAndReplaceWidget()
{
    ChapterEdit* editor = selectChapterEdit();
    FindAndReplaceWidget* find = findBar();
    // A selection becomes the search text when the bar is about to open, not when it is about to
    // close.
    if (find->isHidden() && editor && editor->textCursor().hasSelection()) {
        find->setSearchText(editor->textCursor().selectedText());
    }
    find->setVisible(find->isHidden());
}

// The modifiers are compared exactly, so Control+F and Control+Shift+F stay apart. Without a
// selection the whole-book search is asked for with an empty text.
void EditWidget::keyPressEvent(QKeyEvent* event)
{
    QFrame::keyPressEvent(event);
    if (event->key() == Qt::Key_F && event->modifiers() == Qt::ControlModifier) {
        showAndHideFindAndReplaceWidget();
    } else if (event->key() == Qt::Key_F && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
        if (ChapterEdit* editor = selectChapterEdit()) {
            emit onBookFullTextSearch(editor->textCursor().selectedText());
        }
    }
}

// Receivers get the page while it still exists; tabCloseRequested() schedules its deletion after
// close() returns.
void EditWidget::closeEvent(QCloseEvent* event)
{
    QFrame::closeEvent(event);
    emit onClosed(this);
}

void EditWidget::setTextStyle()
{
    for (ChapterEdit* editor : chapterEdits()) {
        editor->setTextStyle();
    }
}

void EditWidget::setEditConfig()
{
    for (ChapterEdit* editor : chapterEdits()) {
        editor->setEditConfig();
    }
}

// Unlike editorAt(), this never creates an editor: null means that no tab is current or that the
// current one has no editor yet.
ChapterEdit* EditWidget::selectChapterEdit() const
{
    const int index = bar->currentIndex();
    if (index >= 0 && index < model->rowCount()) {
        return qobject_cast<ChapterEdit*>(model->tabs().at(index).widget);
    }
    // Before the bar is bound, the stack shows the current record.
    return initialized ? nullptr : qobject_cast<ChapterEdit*>(editStackedWidget->currentWidget());
}

// Lists the editors made so far, in tab order; tabs not shown yet are left out, and so need no
// saving or restyling.
QList<ChapterEdit*> EditWidget::chapterEdits() const
{
    QList<ChapterEdit*> editors;
    for (const TabMsg& msg : model->tabs()) {
        if (auto* editor = qobject_cast<ChapterEdit*>(msg.widget)) {
            editors << editor;
        }
    }
    return editors;
}

// Stores unsaved text editor by editor and stops at the first failure, leaving the later savers
// unflushed. The guarded pointers are collected up front, since tabs can close while a flush
// waits.
bool EditWidget::flushSaves()
{
    QList<QPointer<ChapterSaver>> savers;
    for (ChapterEdit* editor : chapterEdits()) {
        savers << editor->saver();
    }
    for (const QPointer<ChapterSaver>& saver : savers) {
        // A saver gone during another's wait had nothing left to store.
        if (saver && !saver->flush()) {
            return false;
        }
    }
    return true;
}

// Reached from the bar's signal and from editChapter(). It makes the editor if this is the tab's
// first showing, then moves stack and focus to it.
void EditWidget::onEditStackedChanged(int index)
{
    if (ChapterEdit* editor = editorAt(index)) {
        editStackedWidget->setCurrentWidget(editor);
        editor->setFocus(Qt::OtherFocusReason);
        // The bar tells the editor shown now its search text, or that it is hidden.
        if (findAndReplaceWidget) {
            findAndReplaceWidget->setVisible(!findAndReplaceWidget->isHidden());
        }
    }
}

void EditWidget::onEventBus(int event, void* msg)
{
    switch (event) {
    case EVENT_CATALOGUE_ITEM_DELETED: {
        // The payload serves as an address to compare, not as an object to use; it may be a
        // chapter or the volume holding it.
        const void* item = Bus::payload<EVENT_CATALOGUE_ITEM_DELETED>(msg);
        for (int i = 0; i < model->rowCount(); ++i) {
            const QSharedPointer<OneChapter> chapter = chapterOf(model->tabs().at(i));
            if (chapter && (chapter.data() == item || chapter->getOneSubsection().data() == item)) {
                bar->requestCloseTab(bar->tabAt(i));
                // The close can shift the rows or end the page, so the loop does not go on.
                break;
            }
        }
        break;
    }
    case EVENT_CHAPTER_TEXT_CHANGED: {
        for (const TabMsg& tab : model->tabs()) {
            if (chapterOf(tab).data() == Bus::payload<EVENT_CHAPTER_TEXT_CHANGED>(msg)) {
                auto* editor = qobject_cast<ChapterEdit*>(tab.widget);
                // An editor whose saver reports holdsStoredText() is not reloaded, and a tab
                // without an editor has nothing to reload.
                if (editor && !editor->saver()->holdsStoredText()) {
                    editor->reloadText();
                }
                break;
            }
        }
        break;
    }
    case EVENT_DEAL_SENSITIVE:
        // Applies to the current editor, and just when its chapter belongs to the book named by
        // the event.
        if (ChapterEdit* editor = selectChapterEdit(); editor && editor->getChapter()->getOneBook().data() == Bus::payload<EVENT_DEAL_SENSITIVE>(msg)) {
            editor->dealSensitive();
        }
        break;
    default:
        break;
    }
}
