// The tab bar's structure: tabs following the model's rows, the current tab, closing,
// the mouse signals, the role accessors and the painting of one tab.
#include "tabtestmodel.h"
#include "textrecorder.h"

#include "widgets/closebutton.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

QStringList titles(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i) {
        list << QStringLiteral("t%1").arg(i);
    }
    return list;
}

// A solid colour lets one sampled pixel tell whether the icon was painted at that place.
QPixmap filled(const QColor& color, const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

// Sends the events straight to the widget, without a window system, so it works on a tab that was
// never shown. Both are handled before the function returns, and the caller can read its signal
// spies at once. The release names its button but reports none as held, as a real one does.
void click(QWidget* widget, Qt::MouseButton button)
{
    const QPointF at(5, 5);
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// A bar over a model, each tab as wide as given, laid out once.
struct PaintedBar {
    // Declared before the bar on purpose: members are destroyed in reverse order, so the bar goes
    // first and its model outlives it.
    TabTestModel model;
    CustomTabBar bar;

    // Equal minimum and maximum widths pin each tab to tabWidth, and expanding is switched off so
    // that spare room is not handed out. The bar is exactly as wide as its tabs: two of 120 px
    // give 240.
    PaintedBar(const QStringList& texts, int tabWidth)
        : model(texts, {{AbstractTabBarModel::MaxWidthRole, tabWidth}, {AbstractTabBarModel::MinWidthRole, tabWidth}})
    {
        bar.setExpanding(false);
        bar.resize(tabWidth * int(texts.size()), 30);
        bar.setModel(&model);
    }

    // grab() lays out and paints the bar without showing it. Set a tab's roles before calling
    // this, so that they are part of the layout the caller inspects.
    CustomTab* laidOut(int index)
    {
        bar.grab();
        return bar.tabAt(index);
    }
};

} // namespace

class TestTabBar : public QObject
{
    Q_OBJECT
private slots:
    void setModelCreatesTabsQuietly();
    void modelChanges_data();
    void modelChanges();
    void newModelKeepsOtherReceivers();
    void closeRequests_data();
    void closeRequests();
    void mouseSignals();
    void accessorsAndDefaults();
    void titlePen_data();
    void titlePen();
    void titleAndToolTip_data();
    void titleAndToolTip();
    void titleStartsAfterIcon();
    void closeButtonVisibility_data();
    void closeButtonVisibility();
    void readOnlyMark();
};

void TestTabBar::setModelCreatesTabsQuietly()
{
    TabTestModel model(titles(3));
    CustomTabBar bar;
    QSignalSpy changed(&bar, &CustomTabBar::currentChanged);
    bar.setModel(&model);
    QCOMPARE(bar.count(), 3);
    QCOMPARE(bar.currentIndex(), 0);
    QCOMPARE(bar.currentTab(), bar.tabAt(0));
    // The first tab becomes current without a signal, so a receiver connected before setModel()
    // hears nothing and has to read currentIndex() itself.
    QCOMPARE(changed.count(), 0);

    // Changed values of present rows leave the tabs as they are.
    const QList<CustomTab*> before = bar.getTabs();
    emit model.dataChanged(model.index(1), model.index(1));
    // The list holds pointers, so equality means that the very same tab widgets are still there in
    // the same order.
    QCOMPARE(bar.getTabs(), before);
    QCOMPARE(changed.count(), 0);
}

// Column a is the row that is inserted, removed or moved; b is the target of a move and unused
// otherwise. A current index of -1 means no tab, and an empty "moved" list means that tabMoved
// must not be emitted.
void TestTabBar::modelChanges_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("expectedCurrent");
    QTest::addColumn<QList<int>>("signalled");
    QTest::addColumn<QList<int>>("moved");

    const QList<int> none;
    // The current tab shifts from index 2 to 3, but it is the same tab, so no currentChanged is
    // expected.
    QTest::newRow("insert before the current tab") << 5 << 2 << "insert" << 1 << 0 << 3 << none << none;
    QTest::newRow("insert at the current tab") << 5 << 2 << "insert" << 2 << 0 << 3 << none << none;
    QTest::newRow("insert after the current tab") << 5 << 2 << "insert" << 4 << 0 << 2 << none << none;
    // Here the new tab's selection is signalled, unlike the first tab that setModel() creates.
    QTest::newRow("insert into an empty bar") << 0 << -1 << "insert" << 0 << 0 << 0 << QList<int>{0} << none;
    // The index stays 2 and now belongs to the next tab. No signal reports this, so a receiver
    // that follows the index alone does not learn that the tab behind it is another one.
    QTest::newRow("remove the current middle tab") << 5 << 2 << "remove" << 2 << 0 << 2 << none << none;
    // In contrast to an insertion before the current tab, the shift from 2 to 1 is signalled here
    // although the tab stays the same.
    QTest::newRow("remove before the current tab") << 5 << 2 << "remove" << 0 << 0 << 1 << QList<int>{1} << none;
    QTest::newRow("remove after the current tab") << 5 << 2 << "remove" << 4 << 0 << 2 << none << none;
    QTest::newRow("remove the current last tab") << 5 << 4 << "remove" << 4 << 0 << 3 << QList<int>{3} << none;
    // The current index falls to -1 without a signal.
    QTest::newRow("remove the only tab") << 1 << 0 << "remove" << 0 << 0 << -1 << none << none;
    QTest::newRow("move the current tab right") << 5 << 2 << "move" << 2 << 3 << 3 << none << QList<int>{2, 3};
    QTest::newRow("move onto the current tab") << 5 << 3 << "move" << 2 << 3 << 2 << none << QList<int>{2, 3};
    // Moving 3 to 2 swaps the same neighbours as moving 2 to 3, and both are reported as (2, 3).
    QTest::newRow("move the current tab left") << 5 << 3 << "move" << 3 << 2 << 2 << none << QList<int>{2, 3};
    QTest::newRow("move other tabs") << 5 << 0 << "move" << 2 << 3 << 0 << none << QList<int>{2, 3};
}

void TestTabBar::modelChanges()
{
    QFETCH(int, rows);
    QFETCH(int, current);
    QFETCH(QString, change);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, expectedCurrent);
    QFETCH(QList<int>, signalled);
    QFETCH(QList<int>, moved);

    TabTestModel model(titles(rows));
    CustomTabBar bar;
    bar.setModel(&model);
    bar.setCurrentIndex(current);
    // Remembered before the change, to recognise the tab afterwards. For the empty bar the index
    // is -1 and the title empty, which turns the title check at the end off.
    const QString currentTitle = bar.tabText(current);
    // Created after setCurrentIndex(), so that the signals of the preparation are not counted.
    QSignalSpy changed(&bar, &CustomTabBar::currentChanged);
    QSignalSpy tabMoved(&bar, &CustomTabBar::tabMoved);

    if (change == QLatin1String("insert")) {
        model.insertText(a, QStringLiteral("new"));
    } else if (change == QLatin1String("remove")) {
        model.removeRows(a, 1);
    } else {
        model.moveTab(a, b);
    }
    QHash<CustomTab*, QString> titleOf = titlesByWidget(bar);

    QCOMPARE(bar.count(), model.rowCount());
    QCOMPARE(widgetTitles(bar, titleOf), model.texts());
    QCOMPARE(bar.currentIndex(), expectedCurrent);
    QList<int> signalledIndexes;
    for (const QList<QVariant>& arguments : changed) {
        signalledIndexes << arguments.at(0).toInt();
    }
    QCOMPARE(signalledIndexes, signalled);
    if (moved.isEmpty()) {
        QCOMPARE(tabMoved.count(), 0);
    } else {
        QCOMPARE(tabMoved.count(), 1);
        // The extra parentheses keep the preprocessor from splitting the braced list at its comma.
        QCOMPARE(tabMoved.first(), (QList<QVariant>{moved[0], moved[1]}));
    }
    // Without a tab there is no title to compare. Removals are left out below because the current
    // tab may be the one removed: taking away row 2 of five leaves index 2 current, but its title
    // goes from t2 to t3.
    if (expectedCurrent < 0) {
        QCOMPARE(bar.currentTab(), nullptr);
    } else if (change != QLatin1String("remove") && !currentTitle.isEmpty()) {
        // Inserting and moving keep the same tab current.
        QCOMPARE(bar.tabText(bar.currentIndex()), currentTitle);
    }
}

// Changing the model must cut the bar's own connections to the old model and no others. The lambda
// stands for an outside listener on the first model, which has to hear its insertion while the bar
// ignores it.
void TestTabBar::newModelKeepsOtherReceivers()
{
    TabTestModel first(titles(2));
    TabTestModel second(titles(3));
    CustomTabBar bar;
    bar.setModel(&first);
    int heard = 0;
    connect(&first, &QAbstractItemModel::rowsInserted, this, [&heard] { ++heard; });

    // The tabs there are stay; the new model's further rows get theirs.
    bar.setModel(&second);
    // Two tabs were there and one was added for the third row; creating three new ones on top
    // would give 5.
    QCOMPARE(bar.count(), 3);
    first.insertText(0, QStringLiteral("x"));
    QCOMPARE(heard, 1);
    QCOMPARE(bar.count(), 3);
    // The bar now follows the second model, so this insertion does add a tab.
    second.insertText(0, QStringLiteral("y"));
    QCOMPARE(bar.count(), 4);
}

// Closing needs a receiver that returns true. With nobody connected the signal yields a default
// bool, false, and the tab stays.
void TestTabBar::closeRequests_data()
{
    QTest::addColumn<int>("receivers");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<bool>("closed");
    QTest::newRow("nobody listens") << 0 << false << false << false;
    QTest::newRow("the receiver refuses") << 1 << false << false << false;
    QTest::newRow("the receiver agrees") << 1 << true << false << true;
    QTest::newRow("the close button asks") << 1 << true << true << true;
    QTest::newRow("the last of two receivers counts") << 2 << false << false << false;
}

void TestTabBar::closeRequests()
{
    QFETCH(int, receivers);
    QFETCH(bool, answer);
    QFETCH(bool, byButton);
    QFETCH(bool, closed);

    TabTestModel model(titles(3));
    CustomTabBar bar;
    bar.setModel(&model);
    QList<int> asked;
    for (int i = 0; i < receivers; ++i) {
        // With two receivers the first agrees and the second answers.
        const bool reply = i + 1 == receivers ? answer : !answer;
        // An emitted signal returns the value of the slot that ran last, and slots run in the
        // order they were connected. In the row with two receivers the replies are true, then
        // false, so the tab must stay although the first one agreed.
        connect(&bar, &CustomTabBar::tabCloseRequested, this, [&asked, reply](int index) {
            asked << index;
            return reply;
        });
    }
    CustomTab* tab = bar.tabAt(1);
    if (byButton) {
        // The button inside the tab has to lead to the same question as requestCloseTab(), with
        // the tab's own index.
        tab->findChild<CloseButton*>()->click();
    } else {
        bar.requestCloseTab(tab);
    }
    // The list is the index 1 repeated once per receiver: {1, 1} for two. Each is asked exactly
    // once, and none is skipped because an earlier one answered.
    QCOMPARE(asked, QList<int>(receivers, 1));
    const QStringList left = closed ? QStringList{"t0", "t2"} : titles(3);
    // Agreement removes the row from the model itself, and the bar's tab count follows it.
    QCOMPARE(model.texts(), left);
    QCOMPARE(bar.count(), model.rowCount());
    // A closed tab is no longer one of the bar's tabs, so looking it up gives -1.
    QCOMPARE(bar.tabIndex(tab), closed ? -1 : 1);
}

void TestTabBar::mouseSignals()
{
    TabTestModel model(titles(3));
    CustomTabBar bar;
    bar.setModel(&model);
    QSignalSpy changed(&bar, &CustomTabBar::currentChanged);
    QSignalSpy clicked(&bar, &CustomTabBar::tabClicked);
    QSignalSpy rightClicked(&bar, &CustomTabBar::tabRightClicked);
    QSignalSpy doubleClicked(&bar, &CustomTabBar::tabDoubleClicked);

    // A left click both selects the tab and reports the click, each with one signal.
    click(bar.tabAt(2), Qt::LeftButton);
    QCOMPARE(bar.currentIndex(), 2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().at(0).toInt(), 2);
    QCOMPARE(rightClicked.count(), 0);

    click(bar.tabAt(1), Qt::RightButton);
    QCOMPARE(rightClicked.count(), 1);
    QCOMPARE(rightClicked.first().at(0).toInt(), 1);
    // The right click has its own signal and must not count as an ordinary click as well.
    QCOMPARE(clicked.count(), 1);

    // Sent without the press and release that come before a real double click, so that it leaves
    // the click count alone.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(bar.tabAt(0), &twice);
    QCOMPARE(doubleClicked.count(), 1);
    QCOMPARE(doubleClicked.first().at(0).toInt(), 0);

    // A press released outside the tab is no click.
    CustomTab* tab = bar.tabAt(0);
    // The size is fixed so that the release at y = 40 surely lies below the 20 px high tab while
    // the press at (5, 5) is inside.
    tab->resize(50, 20);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(tab, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 40), QPointF(5, 40), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(tab, &release);
    // Still the one click from the start of the test.
    QCOMPARE(clicked.count(), 1);
}

void TestTabBar::accessorsAndDefaults()
{
    TabTestModel model({QStringLiteral("书名")}, {{AbstractTabBarModel::MinWidthRole, 20},
                                                   {AbstractTabBarModel::MaxWidthRole, 300},
                                                   {AbstractTabBarModel::TextColorRole, QColor(Qt::blue)},
                                                   {AbstractTabBarModel::ToolTipRole, QStringLiteral("提示")},
                                                   {AbstractTabBarModel::MovableRole, true}});
    CustomTabBar bar;
    bar.setModel(&model);
    CustomTab* tab = bar.tabAt(0);
    QCOMPARE(bar.tabText(0), QStringLiteral("书名"));
    QCOMPARE(bar.tabTextColor(0), QColor(Qt::blue));
    QCOMPARE(bar.tabToolTip(0), QStringLiteral("提示"));
    QVERIFY(bar.isMovable(0));
    // The model asks for 20, but 50 is the least a tab reports; the maximum of 300 passes
    // unchanged.
    QCOMPARE(bar.tabTabMinWidth(0), 50);
    QCOMPARE(tab->maxWidth(), 300);
    // The model gives no alignment and no closeable role here, so this and the next check read the
    // tab's defaults.
    QCOMPARE(tab->textAlignment(), Qt::Alignment(Qt::AlignVCenter));
    QVERIFY(!tab->closeable());
    QVERIFY(tab->isSelected());

    // Outside the tabs every accessor gives its default.
    for (int index : {-1, 1}) {
        // With a single tab, -1 and 1 are the nearest indexes on either side of the valid 0. The
        // minimum width is 0 there, not the 50 that an existing tab gets.
        QVERIFY(!bar.checkTabIndex(index));
        QCOMPARE(bar.tabAt(index), nullptr);
        QCOMPARE(bar.tabText(index), QString());
        QVERIFY(!bar.tabTextColor(index).isValid());
        QVERIFY(bar.tabIcon(index).isNull());
        QCOMPARE(bar.tabToolTip(index), QString());
        QVERIFY(!bar.isMovable(index));
        QCOMPARE(bar.tabTabMinWidth(index), 0);
    }
    QCOMPARE(bar.tabIndex(nullptr), -1);

    // The tab's properties are written into its row.
    tab->setSelectColor(QColor(Qt::red));
    // The setter keeps its value in the model, so it is looked up in the row's roles and not
    // through the tab.
    QCOMPARE(model.rows[0].roles.value(AbstractTabBarModel::SelectColorRole), QVariant(QColor(Qt::red)));
    tab->setIcon(QIcon(filled(Qt::green, QSize(16, 16))));
    QVERIFY(!bar.tabIcon(0).isNull());

    // A tab of a bar without model reads defaults and writes nothing.
    CustomTabBar plain;
    // Without a model the first tab added still becomes current.
    CustomTab* lone = plain.tabAt(plain.addTab());
    QCOMPARE(plain.currentIndex(), 0);
    QVERIFY(!lone->data(AbstractTabBarModel::TextRole).isValid());
    QCOMPARE(lone->minWidth(), 50);
    QVERIFY(!lone->movable());
    lone->setSelectColor(QColor(Qt::red));
    // There is no row to hold the colour, so the setter has no effect and the getter still gives
    // an invalid colour.
    QVERIFY(!lone->selectColor().isValid());
}

void TestTabBar::titlePen_data()
{
    QTest::addColumn<bool>("current");
    QTest::addColumn<QColor>("textColor");
    QTest::addColumn<QColor>("selectColor");
    QTest::addColumn<QColor>("expected");
    const QColor none;
    const QColor red(Qt::red);
    const QColor blue(Qt::blue);
    QTest::newRow("current tab in its select colour") << true << red << blue << blue;
    // The current tab does not fall back to its text colour: red is set, yet the widget's
    // foreground colour is expected, as an invalid "expected" means in titlePen().
    QTest::newRow("current tab without select colour") << true << red << none << none;
    QTest::newRow("other tab in its text colour") << false << red << blue << red;
    QTest::newRow("other tab without text colour") << false << none << blue << none;
}

void TestTabBar::titlePen()
{
    QFETCH(bool, current);
    QFETCH(QColor, textColor);
    QFETCH(QColor, selectColor);
    QFETCH(QColor, expected);

    PaintedBar painted({QStringLiteral("当前"), QStringLiteral("其他")}, 120);
    // Both rows get the same colours, so being current is the one difference between the tabs. Row
    // 0 is current because the first tab is selected when the model is set.
    for (int row : {0, 1}) {
        painted.model.setRole(row, AbstractTabBarModel::TextColorRole, textColor);
        painted.model.setRole(row, AbstractTabBarModel::SelectColorRole, selectColor);
    }
    CustomTab* tab = painted.laidOut(current ? 0 : 1);
    const QList<TextRecorder::Text> texts = TextRecorder::record(tab);
    QCOMPARE(texts.size(), 1);
    // Without a colour of its own the title keeps the widget's foreground colour.
    QCOMPARE(texts.first().color, expected.isValid() ? expected : tab->palette().color(tab->foregroundRole()));
}

// Slack is the number of pixels the tab is wider than its title and margins need; a negative value
// forces the title to be shortened.
void TestTabBar::titleAndToolTip_data()
{
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("slack");
    QTest::addColumn<bool>("elided");
    QTest::addColumn<bool>("tipIsTitle");
    QTest::newRow("a fitting title has no tool tip") << QString() << false << 0 << false << false;
    QTest::newRow("a shortened title is the tool tip") << QString() << false << -10 << true << true;
    QTest::newRow("the model's tool tip wins") << QStringLiteral("提示") << false << -10 << true << false;
    // The title would fit with 8 px to spare, but the read-only mark takes more than that from it,
    // so it is shortened and becomes the tool tip.
    QTest::newRow("the read-only mark shortens the title") << QString() << true << 8 << true << true;
}

void TestTabBar::titleAndToolTip()
{
    QFETCH(QString, tip);
    QFETCH(bool, readOnly);
    QFETCH(int, slack);
    QFETCH(bool, elided);
    QFETCH(bool, tipIsTitle);

    const QString title = QStringLiteral("第一百二十章 风起");
    // Measured with the font of a real tab, since the widths in the table are exact to a few
    // pixels and another font would upset them.
    const int titleWidth = CustomTab().fontMetrics().horizontalAdvance(title);
    // The title has the tab's width less its margins of 8 and 5.
    PaintedBar painted({title}, titleWidth + 13 + slack);
    painted.model.setRole(0, AbstractTabBarModel::ToolTipRole, tip);
    painted.model.setRole(0, AbstractTabBarModel::OnlyReadRole, readOnly);
    CustomTab* tab = painted.laidOut(0);
    const QString shown = TextRecorder::strings(TextRecorder::record(tab)).join(QString());
    if (elided) {
        // The shortened title must end in the ellipsis character, and what stands before it must
        // be the beginning of the full title, so text may be lost at the right end only.
        QVERIFY2(shown.endsWith(QChar(0x2026)) && title.startsWith(shown.chopped(1)), qPrintable(shown));
    } else {
        QCOMPARE(shown, title);
    }
    // The qualified call reads the tool tip that is set on the widget, bypassing a CustomTab
    // member of the same name.
    QCOMPARE(tab->QWidget::toolTip(), tipIsTitle ? title : tip);
}

void TestTabBar::titleStartsAfterIcon()
{
    // Both tabs have the same title and width, so a different start of the text can come only from
    // the icon set on the second.
    PaintedBar painted({QStringLiteral("书名"), QStringLiteral("书名")}, 120);
    painted.model.setRole(1, AbstractTabBarModel::IconRole, QIcon(filled(Qt::blue, QSize(16, 16))));
    painted.bar.grab();
    // The left margin is 8; an icon of the bar's icon size and a gap of 3 come before the title.
    QCOMPARE(TextRecorder::record(painted.bar.tabAt(0)).first().position.x(), 8.0);
    QCOMPARE(TextRecorder::record(painted.bar.tabAt(1)).first().position.x(), 8.0 + 16 + 3);
    const QImage image = painted.bar.tabAt(1)->grab().toImage();
    // The 16 px icon covers x = 8 to 23, and half of the 30 px height is 15, so this is a pixel in
    // its middle.
    QCOMPARE(image.pixelColor(8 + 8, 15), QColor(Qt::blue));
}

// The button shows on a closeable tab that is current or hovered. The last row has both of these
// and still expects none, since closeable comes first.
void TestTabBar::closeButtonVisibility_data()
{
    QTest::addColumn<bool>("closeable");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("visible");
    QTest::newRow("current") << true << true << false << true;
    QTest::newRow("hovered") << true << false << true << true;
    QTest::newRow("neither") << true << false << false << false;
    QTest::newRow("not closeable") << false << true << true << false;
}

void TestTabBar::closeButtonVisibility()
{
    QFETCH(bool, closeable);
    QFETCH(bool, current);
    QFETCH(bool, hovered);
    QFETCH(bool, visible);

    PaintedBar painted({QStringLiteral("当前"), QStringLiteral("其他")}, 120);
    for (int row : {0, 1}) {
        painted.model.setRole(row, AbstractTabBarModel::CloseableRole, closeable);
    }
    CustomTab* tab = painted.bar.tabAt(current ? 0 : 1);
    // QWidget::underMouse() reads this attribute, so setting it imitates hovering without moving
    // the real cursor.
    tab->setAttribute(Qt::WA_UnderMouse, hovered);
    painted.bar.show();
    // isVisible() is true only if all ancestors are shown too, so an offscreen grab() would not do
    // for this test.
    QVERIFY(QTest::qWaitForWindowExposed(&painted.bar));
    // repaint() paints immediately, unlike update(), so the button's state and position can be
    // read in the next lines.
    tab->repaint();
    CloseButton* button = tab->findChild<CloseButton*>();
    QCOMPARE(button->isVisible(), visible);
    if (visible) {
        // At the right end of the contents, vertically centred.
        QCOMPARE(button->x(), tab->contentsRect().right() - button->width());
        QCOMPARE(button->y(), (tab->height() - button->height()) / 2);
    }
}

void TestTabBar::readOnlyMark()
{
    PaintedBar painted({QStringLiteral("只读"), QStringLiteral("可写")}, 200);
    // Both rows carry the icon, and only row 0 is marked read-only, so the icon alone must not
    // make the mark appear.
    for (int row : {0, 1}) {
        painted.model.setRole(row, AbstractTabBarModel::ReadOnlyIconRole, QIcon(filled(Qt::red, QSize(10, 10))));
    }
    painted.model.setRole(0, AbstractTabBarModel::OnlyReadRole, true);
    painted.bar.grab();
    // The mark stands 14 px left of the title's right end (199 less the margin of 5), centred.
    const QPoint inMark(194 - 14 + 5, 15);
    // The 10 px mark starts at x = 194 - 14 = 180 and covers 180 to 189; centred in 30 px it
    // covers y = 10 to 19. The point (185, 15) is therefore in its middle.
    QCOMPARE(painted.bar.tabAt(0)->grab().toImage().pixelColor(inMark), QColor(Qt::red));
    QVERIFY(painted.bar.tabAt(1)->grab().toImage().pixelColor(inMark) != QColor(Qt::red));
}

QTEST_MAIN(TestTabBar)
#include "tst_tabbar.moc"
