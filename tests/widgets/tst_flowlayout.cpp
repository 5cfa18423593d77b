/*
 * Tests a layout that sets its items side by side and starts a new row when the next one does not
 * fit. The geometry tests call heightForWidth and setGeometry directly on a layout in a container
 * that is not shown, so no window size takes part. The others check item access, who deletes an
 * item, and where the spacing comes from when the layout has none of its own.
 */
#include "widgets/flowlayout.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A layout item that tells when it is deleted.
class ProbeItem : public QSpacerItem
{
public:
    // The flag stays the caller's and must outlive the item, whose destructor writes to it.
    explicit ProbeItem(bool* deleted)
        : QSpacerItem(10, 10)
        , deleted(deleted)
    {
    }
    ~ProbeItem() override { *deleted = true; }

private:
    bool* deleted;
};

} // namespace

class TestFlowLayout : public QObject
{
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void emptyLayoutHeight();
    void minimumSizeIsTheLargestItem();
    void itemAccess();
    void deletesItsItems();
    void spacingFallsBack_data();
    void spacingFallsBack();
    void styleGapWithoutSpacing();
};

void TestFlowLayout::placement_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QRect>>("expected");
    QTest::addColumn<int>("height");

    // Row one takes x 5 to 55 and 60 to 110; a third item would reach 165, past the 115 that the
    // margin leaves. Height: 5 + 20 + 5 + 20 + 5 = 55.
    QTest::newRow("third item wraps") << QList<QSize>(3, QSize(50, 20)) << 5 << 5 << 120
                                      << QList<QRect>{{5, 5, 50, 20}, {60, 5, 50, 20}, {5, 30, 50, 20}} << 55;
    // The second row starts below the 40 px item, at 5 + 40 + 5 = 50, although the first item is
    // only 20 high.
    QTest::newRow("a row is as high as its tallest item")
        << QList<QSize>{{50, 20}, {50, 40}, {50, 10}} << 5 << 5 << 120
        << QList<QRect>{{5, 5, 50, 20}, {60, 5, 50, 40}, {5, 50, 50, 10}} << 65;
    QTest::newRow("all on one row") << QList<QSize>(3, QSize(50, 20)) << 10 << 10 << 400
                                    << QList<QRect>{{10, 10, 50, 20}, {70, 10, 50, 20}, {130, 10, 50, 20}} << 40;
    QTest::newRow("item just fitting stays") << QList<QSize>(2, QSize(50, 20)) << 0 << 10 << 111
                                                    << QList<QRect>{{0, 0, 50, 20}, {60, 0, 50, 20}} << 20;
    // The wide item is first in its row, so it stays at y = 5 instead of leaving an empty row
    // above; the next one wraps.
    QTest::newRow("too wide item alone, not shrunk") << QList<QSize>{{200, 20}, {30, 20}} << 5 << 5 << 120
                                                     << QList<QRect>{{5, 5, 200, 20}, {5, 30, 30, 20}} << 55;
}

void TestFlowLayout::placement()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(int, margin);
    QFETCH(int, spacing);
    QFETCH(int, width);
    QFETCH(QList<QRect>, expected);
    QFETCH(int, height);

    QWidget container;
    auto* layout = new FlowLayout(&container, margin, spacing, spacing);
    QList<QWidget*> widgets;
    for (const QSize& size : sizes) {
        auto* widget = new QWidget;
        // A fixed size leaves the layout no freedom to stretch or shrink the widget.
        widget->setFixedSize(size);
        layout->addWidget(widget);
        widgets << widget;
    }
    QVERIFY(layout->hasHeightForWidth());
    QCOMPARE(layout->expandingDirections(), Qt::Orientations(Qt::Horizontal));
    QCOMPARE(layout->heightForWidth(width), height);
    // Measuring places nothing.
    QCOMPARE(widgets.first()->pos(), QPoint(0, 0));
    layout->setGeometry(QRect(0, 0, width, height));
    for (int i = 0; i < widgets.size(); ++i) {
        QCOMPARE(widgets[i]->geometry(), expected[i]);
    }
}

void TestFlowLayout::emptyLayoutHeight()
{
    FlowLayout layout(10, 10, 10);
    QCOMPARE(layout.count(), 0);
    // No row and no spacing, just the top and bottom margins: 10 + 10.
    QCOMPARE(layout.heightForWidth(300), 20);
}

void TestFlowLayout::minimumSizeIsTheLargestItem()
{
    QWidget container;
    auto* layout = new FlowLayout(&container, 5, 5, 5);
    auto* wide = new QWidget;
    wide->setMinimumSize(50, 20);
    auto* tall = new QWidget;
    tall->setMinimumSize(30, 40);
    layout->addWidget(wide);
    layout->addWidget(tall);
    // Width and height come from different items: 50 + 5 + 5 and 40 + 5 + 5.
    QCOMPARE(layout->minimumSize(), QSize(60, 50));
    QCOMPARE(layout->sizeHint(), QSize(60, 50));
}

void TestFlowLayout::itemAccess()
{
    FlowLayout layout(0, 0, 0);
    auto* first = new QSpacerItem(10, 10);
    auto* second = new QSpacerItem(20, 20);
    layout.addItem(first);
    layout.addItem(second);
    QCOMPARE(layout.count(), 2);
    QCOMPARE(layout.itemAt(0), first);
    QCOMPARE(layout.itemAt(1), second);
    // Qt walks a layout until itemAt returns null, so an index outside the range has to give null
    // rather than fail.
    QCOMPARE(layout.itemAt(-1), nullptr);
    QCOMPARE(layout.itemAt(2), nullptr);
    QCOMPARE(layout.takeAt(layout.count()), nullptr);
    QCOMPARE(layout.takeAt(-1), nullptr);
    // Taking an item closes the gap, so second moves to index 0, and hands ownership to the
    // caller.
    QLayoutItem* taken = layout.takeAt(0);
    QCOMPARE(taken, first);
    QCOMPARE(layout.count(), 1);
    QCOMPARE(layout.itemAt(0), second);
    delete taken;
}

void TestFlowLayout::deletesItsItems()
{
    bool kept = false;
    bool taken = false;
    auto* layout = new FlowLayout(0, 0, 0);
    auto* takenItem = new ProbeItem(&taken);
    layout->addItem(new ProbeItem(&kept));
    layout->addItem(takenItem);
    QCOMPARE(layout->takeAt(1), takenItem);
    // The layout deletes the item it still holds; the one taken out before must survive and is
    // deleted by the test.
    delete layout;
    QVERIFY(kept);
    QVERIFY(!taken);
    delete takenItem;
}

void TestFlowLayout::spacingFallsBack_data()
{
    // owner picks the parent the layout gets; own is its spacing, with -1 for none set.
    QTest::addColumn<QString>("owner");
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("expected");
    QTest::newRow("own spacing") << QStringLiteral("widget") << 3 << 3;
    QTest::newRow("no parent: none") << QStringLiteral("none") << -1 << -1;
    QTest::newRow("parent layout's spacing") << QStringLiteral("layout") << -1 << 7;
}

void TestFlowLayout::spacingFallsBack()
{
    QFETCH(QString, owner);
    QFETCH(int, own);
    QFETCH(int, expected);

    QWidget container;
    FlowLayout* layout = nullptr;
    if (owner == QLatin1String("widget")) {
        layout = new FlowLayout(&container, 0, own, own);
    } else {
        layout = new FlowLayout(0, own, own);
        if (owner == QLatin1String("layout")) {
            auto* outer = new QVBoxLayout(&container);
            outer->setSpacing(7);
            outer->addLayout(layout);
        }
    }
    QCOMPARE(layout->horizontalSpacing(), expected);
    QCOMPARE(layout->verticalSpacing(), expected);
    // Without a parent nothing else deletes the layout; in the other cases the container does.
    if (owner == QLatin1String("none")) {
        delete layout;
    }
}

void TestFlowLayout::styleGapWithoutSpacing()
{
    QWidget container;
    auto* layout = new FlowLayout(&container, 0, -1, -1);
    auto* first = new QWidget;
    auto* second = new QWidget;
    first->setFixedSize(50, 20);
    second->setFixedSize(50, 20);
    layout->addWidget(first);
    layout->addWidget(second);
    QStyle* style = container.style();
    int gap = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &container);
    // A style may answer -1 here, meaning that the gap depends on the kinds of control next to
    // each other; layoutSpacing is then asked for two push buttons.
    if (gap < 0) {
        gap = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
    }
    QVERIFY(gap > 0);
    layout->setGeometry(QRect(0, 0, 400, 100));
    QCOMPARE(second->pos(), QPoint(50 + gap, 0));
}

// The .moc include must follow the class, as a Q_OBJECT class declared in a .cpp file needs its
// moc output compiled there.
QTEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
