/*
 * Drives an InnerButtonItemDelegate subclass on a shown QListView and checks where its buttons
 * lie, how it answers the mouse and what it paints. A fresh view with four rows is built before
 * each test function and each data row, and deleted afterwards. Mouse positions come from
 * centreOf(), which repeats the placement arithmetic that realRect() checks, so a change of
 * placement has to be made in both. Results are read from the click signal, the list of painted
 * buttons, recorded text colours and grabbed pixels.
 */
#include "shelltest.h"

#include "shell/innerbuttonitemdelegate.h"
#include "tests/widgets/textrecorder.h"

#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

namespace {

// Two buttons per row, "恢复" at the top left and "删除" centred at the right edge; row 1
// hides "删除", row 2 shows it disabled.
class RecycleDelegate : public InnerButtonItemDelegate
{
public:
    explicit RecycleDelegate(QListView* view)
        : InnerButtonItemDelegate(view)
    {
        // The order fixes the indexes: "恢复" is 0 and "删除" is 1, which buttonProperties() and the
        // test data rely on.
        for (const QString& text : {QStringLiteral("恢复"), QStringLiteral("删除")}) {
            auto* button = new QPushButton(text, view);
            // The delegate paints the buttons into the rows; a child left visible would also
            // appear as a widget on the view. As children they still come under the view's style
            // sheet.
            button->hide();
            addButton(button);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), 40);
    }

    // Mutable because the paint hook that fills it is const. Each repaint appends, so a test has
    // to clear it first.
    mutable QList<QPair<int, qsizetype>> painted; // (row, button) of each button painted

protected:
    void beforePaintInnerButton(qsizetype i, QStyleOptionButton&, const QStyleOptionViewItem&,
                                const QModelIndex& index) const override
    {
        painted << qMakePair(index.row(), i);
    }

    ButtonProperties buttonProperties(qsizetype i, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const override
    {
        // Button 0 keeps what the base class gives; only button 1 is changed. With right alignment
        // the x of 10 counts inwards from the right edge.
        ButtonProperties properties = InnerButtonItemDelegate::buttonProperties(i, option, index);
        if (i == 1) {
            properties.rect = QRect(10, 0, 60, 28);
            properties.alignment = Qt::AlignRight | Qt::AlignVCenter;
            properties.visible = index.row() != 1;
            properties.enabled = index.row() != 2;
        }
        return properties;
    }
};

} // namespace

class TestInnerButtonDelegate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void realRect_data();
    void realRect();
    void clicks_data();
    void clicks();
    void releaseOutsideIsStillHandled();
    void paintsVisibleButtons();
    void hoverAndPressShades();

private:
    QPoint centreOf(int row, qsizetype button) const;

    QListView* view = nullptr;
    QStringListModel* model = nullptr;
    RecycleDelegate* delegate = nullptr;
};

void TestInnerButtonDelegate::initTestCase()
{
    ShellTest::useFixedFont();
}

void TestInnerButtonDelegate::init()
{
    view = new QListView;
    // Each state has its own background, so one pixel tells which is painted. The pressed rule
    // must follow the hover rule: both match a pressed button under the cursor, and at equal
    // weight the later one wins. Disabled changes only the text colour.
    view->setStyleSheet(QStringLiteral("QPushButton { background: rgb(0,0,255); border: none; color: black; }"
                                       "QPushButton:hover { background: rgb(255,0,0); }"
                                       "QPushButton:pressed { background: rgb(0,255,0); }"
                                       "QPushButton:disabled { color: rgb(170,170,170); }"));
    model = new QStringListModel({"第一本", "第二本", "第三本", "第四本"}, view);
    view->setModel(model);
    delegate = new RecycleDelegate(view);
    view->setItemDelegate(delegate);
    // Four rows of 40 px take 160 px of the height, so all are visible without scrolling, as the
    // paint test expects.
    view->resize(320, 240);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
}

void TestInnerButtonDelegate::cleanup()
{
    // The model is a child of the view and goes with it.
    delete view;
}

QPoint TestInnerButtonDelegate::centreOf(int row, qsizetype button) const
{
    const QRect item = view->visualRect(model->index(row));
    // Half of the 60 x 28 button is (30, 14). For button 1 the right edge lies 9 px inside
    // item.right(), and its centre another 30 px to the left.
    return button == 0 ? item.topLeft() + QPoint(30, 14) : QPoint(item.right() - 9 - 30, item.center().y());
}

void TestInnerButtonDelegate::realRect_data()
{
    QTest::addColumn<QRect>("placement");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QRect>("expected");
    const QRect defaults(0, 0, 60, 28);
    QTest::newRow("default: top left") << defaults << int(Qt::AlignLeft) << QRect(10, 20, 60, 28);
    QTest::newRow("offset from the top left") << QRect(5, 6, 60, 28) << int(Qt::AlignLeft) << QRect(15, 26, 60, 28);
    // The item's right() is 10 + 300 - 1 = 309 and the button's is 241 + 60 - 1 = 300, hence 9 px
    // and not 10.
    QTest::newRow("right, 9 px inside for x 10")
        << QRect(10, 0, 60, 28) << int(Qt::AlignRight) << QRect(241, 20, 60, 28);
    QTest::newRow("centred across") << defaults << int(Qt::AlignHCenter) << QRect(130, 20, 60, 28);
    // The same one-pixel shift applies downwards: the button ends at 31 + 28 - 1 = 58, 1 px above
    // the item's bottom() of 59, for a y of 2. Across, it stays at the left.
    QTest::newRow("bottom") << QRect(0, 2, 60, 28) << int(Qt::AlignBottom) << QRect(10, 31, 60, 28);
    // (40 - 28) / 2 = 6 px below the item's top of 20.
    QTest::newRow("centred down") << defaults << int(Qt::AlignVCenter) << QRect(10, 26, 60, 28);
    QTest::newRow("right and centred down")
        << QRect(10, 0, 60, 28) << int(Qt::AlignRight | Qt::AlignVCenter) << QRect(241, 26, 60, 28);
}

void TestInnerButtonDelegate::realRect()
{
    QFETCH(QRect, placement);
    QFETCH(int, alignment);
    QFETCH(QRect, expected);
    QStyleOptionViewItem item;
    // The item does not start at zero, so a result that left out its origin would fail.
    item.rect = QRect(10, 20, 300, 40);
    ButtonProperties properties;
    properties.rect = placement;
    properties.alignment = Qt::Alignment(alignment);
    QCOMPARE(delegate->computeRealRect(item, properties), expected);
}

void TestInnerButtonDelegate::clicks_data()
{
    QTest::addColumn<QPoint>("at"); // (row, button); button -1: beside the buttons
    QTest::addColumn<int>("mouseButton");
    QTest::addColumn<bool>("emits");
    QTest::newRow("left on 恢复") << QPoint(0, 0) << int(Qt::LeftButton) << true;
    QTest::newRow("left on 删除") << QPoint(3, 1) << int(Qt::LeftButton) << true;
    QTest::newRow("right on 恢复") << QPoint(0, 0) << int(Qt::RightButton) << false;
    QTest::newRow("left where 删除 is hidden") << QPoint(1, 1) << int(Qt::LeftButton) << false;
    // Being disabled does not stop the signal; the click is still expected to be reported.
    QTest::newRow("left on a disabled 删除") << QPoint(2, 1) << int(Qt::LeftButton) << true;
    QTest::newRow("left beside the buttons") << QPoint(0, -1) << int(Qt::LeftButton) << false;
}

void TestInnerButtonDelegate::clicks()
{
    QFETCH(QPoint, at);
    QFETCH(int, mouseButton);
    QFETCH(bool, emits);
    const int row = at.x();
    const qsizetype button = at.y();
    // The middle of a row lies between the two buttons, one at the left edge and one at the right.
    const QPoint pos = button < 0 ? view->visualRect(model->index(row)).center() : centreOf(row, button);
    QSignalSpy spy(delegate, &InnerButtonItemDelegate::onInnerButtonClicked);
    // The real cursor is put where the event goes, so both positions agree whichever one the
    // delegate reads.
    QCursor::setPos(view->viewport()->mapToGlobal(pos));
    QTest::mouseClick(view->viewport(), Qt::MouseButton(mouseButton), {}, pos);
    QCOMPARE(spy.count(), emits ? 1 : 0);
    if (emits) {
        QCOMPARE(spy.first().at(0).value<QModelIndex>(), model->index(row));
        QCOMPARE(spy.first().at(1).value<qsizetype>(), button);
    }
}

void TestInnerButtonDelegate::releaseOutsideIsStillHandled()
{
    QStyleOptionViewItem option;
    option.rect = view->visualRect(model->index(0));
    option.widget = view;
    const QPoint outside = option.rect.center();
    QCursor::setPos(view->viewport()->mapToGlobal(outside));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(outside), QPointF(view->viewport()->mapToGlobal(outside)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Called directly because the return value matters here, and a click sent through the view
    // would not show it. The press beside the buttons is declined, yet the release at the same
    // point is reported as handled.
    QVERIFY(!delegate->editorEvent(&press, model, option, model->index(0)));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(outside), QPointF(view->viewport()->mapToGlobal(outside)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QVERIFY(delegate->editorEvent(&release, model, option, model->index(0)));
}

// Invisible buttons are not painted; disabled ones are painted in the disabled colour.
void TestInnerButtonDelegate::paintsVisibleButtons()
{
    // Showing the window may already have painted rows, so earlier entries are dropped.
    delegate->painted.clear();
    const QList<TextRecorder::Text> texts = TextRecorder::record(view->viewport());
    QCOMPARE(delegate->painted,
             (QList<QPair<int, qsizetype>>{{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}}));
    QList<QColor> deleteColours;
    for (const TextRecorder::Text& text : texts) {
        if (text.text == QStringLiteral("删除")) {
            deleteColours << text.color;
        }
    }
    // Row 1 hides its "删除", so the three colours belong to rows 0, 2 and 3, and the grey one at
    // index 1 is the disabled button of row 2.
    QCOMPARE(deleteColours.size(), 3);
    QCOMPARE(deleteColours.at(0), QColor(Qt::black));
    QCOMPARE(deleteColours.at(1), QColor(170, 170, 170));
    QCOMPARE(deleteColours.at(2), QColor(Qt::black));
}

// The button under the cursor is painted hovered, and pressed while the left button is down.
void TestInnerButtonDelegate::hoverAndPressShades()
{
    // From the centre at (30, 14) this leads to (5, 4) within the button, on plain background away
    // from the label.
    const QPoint onFirst = centreOf(0, 0) + QPoint(-25, -10);
    const QPoint onLast = centreOf(3, 0) + QPoint(-25, -10);
    QCursor::setPos(view->viewport()->mapToGlobal(onFirst));
    QImage image = view->viewport()->grab().toImage();
    QCOMPARE(image.pixelColor(onFirst), QColor(255, 0, 0));
    // The same button in another row must stay in its normal colour: hover belongs to one row,
    // though all rows are painted from the same QPushButton.
    QCOMPARE(image.pixelColor(onLast), QColor(0, 0, 255));

    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, onFirst);
    image = view->viewport()->grab().toImage();
    QCOMPARE(image.pixelColor(onFirst), QColor(0, 255, 0));
    // The cursor has not moved, so after the release the button returns to hovered, not to normal.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, onFirst);
    image = view->viewport()->grab().toImage();
    QCOMPARE(image.pixelColor(onFirst), QColor(255, 0, 0));
}

QTEST_MAIN(TestInnerButtonDelegate)
#include "tst_innerbuttondelegate.moc"
