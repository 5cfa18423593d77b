// Renders the shell's dialogs, toasts, title bar and delegate in both skins to PNG files
// for a person to look at.
#include "tests/shots/shots.h"
#include "tests/shell/recyclerowdelegate.h"
#include "tests/shell/shelltest.h"

#include "core/ui/skinmanager.h"
#include "shell/basedialog.h"
#include "shell/emptydialog.h"
#include "shell/imagecropdialog.h"
#include "shell/loadingdialog.h"
#include "shell/titlebar.h"
#include "shell/toastdialog.h"
#include "tests/widgets/testphoto.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

// A host window with the main sheet, given the main window's rules of that sheet (in
// either skin), so it looks like the program's main window behind the dialogs.
class SnapshotWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SnapshotWindow(const QSize& size)
    {
        Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/main.qss"));
        // A type selector matches by class name, so the main window's rules would pass this class
        // by. Adding the name wherever the sheet has "MainWindow," brings them in. It edits the
        // sheet set just above, so it has to come second.
        setStyleSheet(styleSheet().replace(QStringLiteral("MainWindow,"), QStringLiteral("MainWindow, SnapshotWindow,")));
        auto* layout = new QVBoxLayout(this);
        // Some text for the dialogs to lie over, so that the picture shows how they cover or dim
        // it.
        for (const QString& line : {QStringLiteral("第一章 风起"), QStringLiteral("第二章 夜行"),
                                    QStringLiteral("第三章 归来")}) {
            layout->addWidget(new QLabel(line, this));
        }
        layout->addStretch();
        resize(size);
        // Shown from the start, so a test can put a dialog on it right after building it.
        show();
    }
};

namespace {

// The recycle bin's rows with the delete button of the third row disabled.
class SnapshotDelegate : public RecycleRowDelegate
{
public:
    using RecycleRowDelegate::RecycleRowDelegate;

protected:
    ButtonProperties buttonProperties(qsizetype i, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const override
    {
        // Everything but the enabled flag comes from the base class, so the other buttons and rows
        // look as they do there.
        ButtonProperties properties = RecycleRowDelegate::buttonProperties(i, option, index);
        properties.enabled = !(i == 1 && index.row() == 2);
        return properties;
    }
};

// Lets the toasts under host finish fading, so that none is caught half transparent. Each toast is
// expected to have a QVariantAnimation among its children. The move comes last, when no fade is
// running.
void waitForFades(QWidget* host)
{
    for (ToastDialog* toast : host->findChildren<ToastDialog*>()) {
        auto* fade = toast->findChild<QVariantAnimation*>();
        QTRY_VERIFY(fade->state() != QAbstractAnimation::Running);
    }
    ToastDialog::moveToast(true, host);
}

} // namespace

// Each test paints one scene and runs once per row of the global data, so twice in all. It calls
// useSkin() before it builds a widget, so that the widgets are made under the skin they are
// painted in.
class ShellShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase_data();
    void initTestCase();
    void toasts();
    void baseDialogs();
    void loadingAndEmpty();
    void cropDialog();
    void titleBar();
    void delegate();
    void contextMenu();
    void cleanupTestCase();

private:
    void useSkin();
};

void ShellShots::initTestCase()
{
    ShellTest::useFixedFont();
}

// Data given for initTestCase() is global in Qt Test: every test function runs again for each of
// these rows, with no data function of its own.
void ShellShots::initTestCase_data()
{
    QTest::addColumn<QString>("skin");
    QTest::newRow("light") << QString();
    QTest::newRow("dark") << QStringLiteral("dark");
}

void ShellShots::useSkin()
{
    // Reads the global row, so this works only from within a running test.
    QFETCH_GLOBAL(QString, skin);
    QVERIFY(SkinManager::ChangeSkin(skin));
}

void ShellShots::cleanupTestCase()
{
    SkinManager::ChangeSkin(QString());
}

void ShellShots::toasts()
{
    useSkin();
    SnapshotWindow window(QSize(900, 560));
    ToastDialog::showToastDialog(&window, QStringLiteral("章节已保存"), ToastDialog::Info);
    ToastDialog::showToastDialog(&window, QStringLiteral("上传成功"), ToastDialog::Success);
    ToastDialog::showToastDialog(&window, QStringLiteral("导出失败，磁盘空间不足"), ToastDialog::Error);
    ToastDialog::showToastDialog(&window,
                                 QStringLiteral("这是一条很长很长的提示，用来看看超过窗口宽度三分之二的时候文字会不会换行，"
                                                "以及换行以后提示框的高度是否合适，图标是否仍然在左上角。"),
                                 ToastDialog::Info);
    // The last toast differs from the others: it is given its own corner, and Qt::RichText makes
    // the heading and links show as such and not as tags.
    ToastDialog::showToastDialog(&window,
                                 QStringLiteral("<h4>检测到新版本</h4>当前版本 V1.0.1，最新版本 V1.0.2<br/>修复了若干问题"
                                                "<br/><a href=\"update\">更新</a>&nbsp;&nbsp;<a href=\"cancel\">取消</a>"),
                                 ToastDialog::Info, ToastDialog::Bottom | ToastDialog::Right, 0, {}, Qt::RichText);
    waitForFades(&window);
    // The first toast hovered: its close button shows.
    ToastDialog* first = window.findChildren<ToastDialog*>().first();
    // The event is made by hand, so the real pointer can be anywhere. It is handled before
    // sendEvent() returns, in time for the grab.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), first->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(first, &enter);
    Shots::saveGrab(&window, QStringLiteral("toasts"));
}

void ShellShots::baseDialogs()
{
    useSkin();
    {
        SnapshotWindow window(QSize(600, 360));
        BaseDialog* dialog = BaseDialog::showDialog(&window, QStringLiteral("删除书籍"),
                                                    QStringLiteral("确定要删除《深海余烬》吗？删除后可以在回收站中恢复。"),
                                                    true, true, false, 0, false, QString(), 1, 100);
        dialog->show();
        Shots::saveGrab(&window, QStringLiteral("basedialog-confirm"));
    }
    {
        SnapshotWindow window(QSize(600, 360));
        // This call takes a preset text where the first one takes flags. The limits 1 and 10 agree
        // with the prompt's wording.
        BaseDialog* dialog =
            BaseDialog::showDialog(&window, QStringLiteral("新建分组"), QStringLiteral("请输入分组名称（1-10 个字）"),
                                   true, QStringLiteral("玄幻"), 1, 10);
        dialog->show();
        Shots::saveGrab(&window, QStringLiteral("basedialog-edit"));
    }
    {
        SnapshotWindow window(QSize(600, 360));
        // A float as the fourth argument picks the progress form.
        BaseDialog* dialog = BaseDialog::showDialog(&window, QStringLiteral("正在导入"),
                                                    QStringLiteral("第一百二十三章 夜色"), 64.0f);
        dialog->show();
        Shots::saveGrab(&window, QStringLiteral("basedialog-progress"));
    }
}

void ShellShots::loadingAndEmpty()
{
    useSkin();
    SnapshotWindow window(QSize(600, 360));
    LoadingDialog* loading = LoadingDialog::showLoading(&window, QStringLiteral("正在同步书籍..."));
    // The grab waits for a height of exactly 76, so a change to the height the loading box settles
    // at has to be made here too, or the wait runs out.
    QTRY_VERIFY(loading->height() == 76);
    Shots::saveGrab(&window, QStringLiteral("loading"));
    // Closed before the empty page is set up, as both scenes share the window.
    loading->close();

    auto* list = new QWidget(&window);
    // Laid over the whole window by hand, outside its layout. A child added to a visible window
    // stays hidden until it is shown.
    list->setGeometry(0, 0, 600, 360);
    list->show();
    EmptyDialog::showEmpty(list, QStringLiteral("回收站是空的"), false);
    // This picture is dropped. Taking it carries out pending layout and painting, so the saved one
    // starts from a settled widget.
    window.grab();
    Shots::saveGrab(&window, QStringLiteral("empty"));
}

void ShellShots::cropDialog()
{
    useSkin();
    // The dialog takes its photo by path, so the test picture is written to a file first. The
    // folder is declared before the dialog and so outlives it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    QVERIFY(testPhoto(QSize(640, 480)).save(path));
    SnapshotWindow window(QSize(600, 360));
    ImageCropDialog dialog(&window, 120, 160, path);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Shots::saveGrab(&dialog, QStringLiteral("cropdialog"));
}

void ShellShots::titleBar()
{
    useSkin();
    // A bare window with the three button hints, set before the title bar is told which window it
    // serves.
    QWidget window(nullptr, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                                | Qt::WindowMaximizeButtonHint);
    Utils::SetWidgetStyleSheet(&window, QStringLiteral(":/res/skin/main.qss"));
    auto* layout = new QVBoxLayout(&window);
    // Without margins the bar reaches the window's edges.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new TitleBar(&window);
    bar->setFixedHeight(30);
    bar->setParentWindow(&window);
    auto* title = new QLabel(QStringLiteral("设置"), bar);
    title->setIndent(10);
    bar->setTitleWidget(title);
    layout->addWidget(bar);
    layout->addStretch();
    window.resize(420, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // With no position given, the pointer goes to the middle of the button. The window has to be
    // on screen by then for the hover to take effect.
    QTest::mouseMove(bar->findChild<QWidget*>(QStringLiteral("closeButton")));
    QTest::qWait(50); // the hover repaint
    Shots::saveGrab(&window, QStringLiteral("titlebar"));
}

void ShellShots::delegate()
{
    useSkin();
    SnapshotWindow window(QSize(420, 220));
    auto* view = new QListView(&window);
    window.layout()->addWidget(view);
    // The third title says it can't be deleted, in step with SnapshotDelegate, which disables the
    // button in row 2. Moving the titles means changing both.
    QStringListModel model({"大奉打更人", "夜的命名术", "道诡异仙（不可删除）", "深海余烬"});
    view->setModel(&model);
    // A view doesn't own its delegate; the parent given here is what deletes it.
    view->setItemDelegate(new SnapshotDelegate(view));
    window.resize(420, 320);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Taken only after the window is exposed, since the row has its final place once the layout
    // has run.
    const QRect second = view->visualRect(model.index(1));
    // The point lies in the second row, 120 pixels in from its right end. It is mapped from the
    // viewport, because visualRect() counts from there and not from the view's frame.
    QCursor::setPos(view->viewport()->mapToGlobal(QPoint(second.right() - 120, second.center().y())));
    Shots::saveGrab(&window, QStringLiteral("delegate"));
}

// A context menu as the bookshelf builds one: entries with and without icons, a disabled
// one, a separator, a submenu and a checked entry, the second entry under the pointer.
void ShellShots::contextMenu()
{
    useSkin();
    SnapshotWindow window(QSize(420, 320));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* menu = new QMenu(&window);
    menu->addAction(QStringLiteral("打开"));
    QAction* hovered = menu->addAction(QStringLiteral("修改"));
    menu->addAction(QStringLiteral("上传云端"))->setEnabled(false);
    QMenu* groups = menu->addMenu(QStringLiteral("移动至分组"));
    groups->addAction(QStringLiteral("默认"));
    menu->addSeparator();
    menu->addAction(Utils::svg(menu, QStringLiteral(":/res/svg/ic_refresh.svg"), QSize(16, 16), QStringLiteral("#333333")),
                    QStringLiteral("刷新"));
    QAction* sorted = menu->addAction(QStringLiteral("修改时间(↓)"));
    // An action shows a check mark only when it is checkable.
    sorted->setCheckable(true);
    sorted->setChecked(true);
    menu->addAction(QStringLiteral("删除书籍"))->setEnabled(false);
    // popup() returns at once, where exec() would block until the menu was closed and the grab
    // would never come.
    menu->popup(window.mapToGlobal(QPoint(20, 20)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // Highlights the entry as the pointer would, without moving it.
    menu->setActiveAction(hovered);
    // The menu is a window of its own, so a grab of the window behind would not contain it.
    Shots::saveGrab(menu, QStringLiteral("contextmenu"));
    delete menu;
}

GV_SHOTS(ShellShots)
#include "shellshots.moc"
