/*
 * Shows toasts over a host widget of known size and checks where they stand, when they leave and
 * what their text and links do. A duration of 0 keeps a toast until something else closes it, so
 * positions can be checked without a clock running. Toasts delete themselves, so the tests hold
 * them in QPointer and read null as closed. moveToast(true, ...) puts toasts at their final places
 * at once, while closing and gliding are awaited with the QTRY macros. Toasts are children of
 * their host, which a scoped pointer destroys at the end of the test.
 */
#include "shelltest.h"

#include "shell/toastdialog.h"

#include <QAbstractAnimation>
#include <QLabel>
#include <QPushButton>
#include <QScopedPointer>
#include <QTest>
#include <QVariantAnimation>

namespace {

const ToastDialog::Layout TOP_CENTRE = ToastDialog::Top | ToastDialog::HCenter;
const ToastDialog::Layout BOTTOM_RIGHT = ToastDialog::Bottom | ToastDialog::Right;

// Shortens showToastDialog for the usual case: an Info toast that stays. The order of layout,
// duration and type differs from the call it wraps.
QPointer<ToastDialog> toast(QWidget* host, const QString& text, ToastDialog::Layout layout, int ms = 0,
                            ToastDialog::Type type = ToastDialog::Info)
{
    return ToastDialog::showToastDialog(host, text, type, layout, ms);
}

// Takes the first QVariantAnimation below the toast as its fade. One must exist, since its state
// is read without a null check.
bool fadeRunning(ToastDialog* toast)
{
    return toast->findChild<QVariantAnimation*>()->state() == QAbstractAnimation::Running;
}

} // namespace

// The toasts of a test must not outlive its host, so each test, and each table row, makes a new
// one.
class TestToast : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void nullParent();
    void placement_data();
    void placement();
    void wrapsOnlyWhenWide();
    void closesAfterItsDurationAndOthersGlideUp();
    void hoverPausesTheCountdown();
    void overflow_data();
    void overflow();
    void linksGoToTheCallback();
    void outsideTextShowsAsItIs_data();
    void outsideTextShowsAsItIs();
    void resizeReplacesAtOnce();
};

void TestToast::initTestCase()
{
    ShellTest::useFixedFont();
}

// Without a parent there is nowhere to show a toast, so the call gives a null pointer and does not
// open a window of its own.
void TestToast::nullParent()
{
    QVERIFY(ToastDialog::showToastDialog(nullptr, QStringLiteral("无处可放")).isNull());
}

void TestToast::placement_data()
{
    QTest::addColumn<QList<int>>("layouts");
    QTest::newRow("three at the top centre") << QList<int>{TOP_CENTRE, TOP_CENTRE, TOP_CENTRE};
    QTest::newRow("three at the bottom right") << QList<int>{BOTTOM_RIGHT, BOTTOM_RIGHT, BOTTOM_RIGHT};
    QTest::newRow("two columns do not push each other")
        << QList<int>{TOP_CENTRE, BOTTOM_RIGHT, TOP_CENTRE, BOTTOM_RIGHT};
    // Top alone, with neither Right nor HCenter, means the left side.
    QTest::newRow("top left") << QList<int>{ToastDialog::Top, ToastDialog::Top};
}

// Top columns grow downward from y 40, oldest first; bottom columns grow upward from
// 10 px above the bottom edge, newest at the bottom. Gaps are 10 px.
void TestToast::placement()
{
    QFETCH(QList<int>, layouts);
    const QScopedPointer<QWidget> host(ShellTest::newHost(QSize(800, 600)));
    const QStringList texts = {QStringLiteral("保存成功"), QStringLiteral("章节已上传到云端"),
                               QStringLiteral("导出失败，磁盘已满"), QStringLiteral("好")};
    QList<QPointer<ToastDialog>> toasts;
    for (int i = 0; i < layouts.size(); ++i) {
        toasts << toast(host.data(), texts.at(i), ToastDialog::Layout(layouts.at(i)));
        QCOMPARE(toasts.last()->parentWidget(), host.data());
    }
    // Skips the gliding, so the positions below are final and need no waiting.
    ToastDialog::moveToast(true, host.data());

    for (int i = 0; i < toasts.size(); ++i) {
        ToastDialog* t = toasts.at(i);
        const int layout = layouts.at(i);
        int stacked = 0; // heights (plus gaps) between this toast and its column's edge
        for (int j = 0; j < toasts.size(); ++j) {
            // In a top column the older toasts lie nearer the edge, in a bottom column the newer
            // ones. With three at the top, the last counts toasts 0 and 1 and stands at 40 plus
            // both heights plus 20; with three at the bottom, the first counts toasts 1 and 2.
            const bool nearerTheEdge = (layout & ToastDialog::Top) ? j < i : j > i;
            if (layouts.at(j) == layout && nearerTheEdge) {
                stacked += toasts.at(j)->height() + 10;
            }
        }
        // Side columns keep 20 px from the edge. The centre uses whole-number division, so an odd
        // width such as 101 gives 400 - 50 = 350.
        const int x = (layout & ToastDialog::Right) ? 800 - t->width() - 20
                      : (layout & ToastDialog::HCenter) ? 400 - t->width() / 2
                                                         : 20;
        const int y = (layout & ToastDialog::Bottom) ? 600 - t->height() - stacked - 10 : 40 + stacked;
        QCOMPARE(t->pos(), QPoint(x, y));
    }
}

void TestToast::wrapsOnlyWhenWide()
{
    const QScopedPointer<QWidget> host(ShellTest::newHost(QSize(600, 400)));
    const QPointer<ToastDialog> shortToast = toast(host.data(), QStringLiteral("已保存"), TOP_CENTRE);
    QVERIFY(!shortToast->findChild<QLabel*>(QStringLiteral("text"))->wordWrap());

    // Eleven characters six times make 66, far more than fit in one line of a toast in a 600 px
    // host.
    const QString longText = QString(QStringLiteral("这是一段很长的提示文字")).repeated(6);
    const QPointer<ToastDialog> longToast = toast(host.data(), longText, TOP_CENTRE);
    QVERIFY(longToast->findChild<QLabel*>(QStringLiteral("text"))->wordWrap());
    QVERIFY2(longToast->width() <= 400, qPrintable(QString::number(longToast->width())));
    // The greater height shows that the text really runs over several lines and is not just cut
    // off at the width limit.
    QVERIFY(longToast->height() > shortToast->height());
}

void TestToast::closesAfterItsDurationAndOthersGlideUp()
{
    const QScopedPointer<QWidget> host(ShellTest::newHost(QSize(800, 600)));
    const QPointer<ToastDialog> first = toast(host.data(), QStringLiteral("很快消失"), TOP_CENTRE, 150);
    const QPointer<ToastDialog> lasting = toast(host.data(), QStringLiteral("一直都在"), TOP_CENTRE, 0);
    ToastDialog::moveToast(true, host.data());
    // The second toast starts below the first: the column's top of 40, the first one's height and
    // a gap of 10.
    QCOMPARE(lasting->y(), 40 + first->height() + 10);

    QTRY_VERIFY(first.isNull());
    // Once the first toast is gone the other moves up to the column's start. It gets there by
    // gliding, so the check is repeated until it holds.
    QTRY_COMPARE(lasting->y(), 40);
    QVERIFY(!lasting.isNull());
}

void TestToast::hoverPausesTheCountdown()
{
    const QScopedPointer<QWidget> host(ShellTest::newHost(QSize(800, 600)));
    // The duration must be long enough for the fade to finish and the pointer to enter before the
    // toast would close by itself.
    const QPointer<ToastDialog> hovered = toast(host.data(), QStringLiteral("鼠标停留"), TOP_CENTRE, 1500);
    auto* closeButton = hovered->findChild<QPushButton*>(QStringLiteral("closeButton"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), hovered->mapToGlobal(QPointF(5, 5)));

    // While fading in, the toast ignores the mouse.
    QVERIFY(fadeRunning(hovered));
    QApplication::sendEvent(hovered, &enter);
    QVERIFY(closeButton->isHidden());

    QTRY_VERIFY(!fadeRunning(hovered));
    // The same event has an effect now that the fade is over: the close button appears and the
    // countdown stops.
    QApplication::sendEvent(hovered, &enter);
    QVERIFY(!closeButton->isHidden());

    // A toast of longer duration started now outlives what is left of the hovered one's.
    const QPointer<ToastDialog> witness = toast(host.data(), QStringLiteral("见证"), BOTTOM_RIGHT, 1600);
    // The witness runs 1600 ms against at most 1500 left for the hovered toast. Had that countdown
    // gone on, the hovered toast would be gone by now as well.
    QTRY_VERIFY_WITH_TIMEOUT(witness.isNull(), 10000);
    QVERIFY(!hovered.isNull());

    QEvent leave(QEvent::Leave);
    // Leaving hides the close button and lets the countdown go on, so the toast closes after all.
    QApplication::sendEvent(hovered, &leave);
    QVERIFY(closeButton->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(hovered.isNull(), 10000);
}

void TestToast::overflow_data()
{
    QTest::addColumn<int>("fitting"); // toasts of one column that fit above the 100 px reserve
    QTest::addColumn<QList<int>>("layouts");
    QTest::addColumn<QList<bool>>("closed");
    QTest::newRow("top column: the oldest goes")
        << 1 << QList<int>{TOP_CENTRE, TOP_CENTRE} << QList<bool>{true, false};
    // Room for one leaves just the newest of three, so the two older ones go.
    QTest::newRow("bottom column: the oldest goes")
        << 1 << QList<int>{BOTTOM_RIGHT, BOTTOM_RIGHT, BOTTOM_RIGHT} << QList<bool>{true, true, false};
    // Nothing fits in this host, yet a toast that is the only one shown is kept.
    QTest::newRow("a lone toast stays") << 0 << QList<int>{TOP_CENTRE} << QList<bool>{false};
    // Nothing fits here either. The first toast goes although it is alone in its column, because a
    // second one stands beside it; the second, then the only one left, stays.
    QTest::newRow("alone in its column beside another: itself")
        << 0 << QList<int>{BOTTOM_RIGHT, TOP_CENTRE} << QList<bool>{false, true};
    QTest::newRow("other columns do not count")
        << 1 << QList<int>{TOP_CENTRE, BOTTOM_RIGHT} << QList<bool>{false, false};
}

void TestToast::overflow()
{
    QFETCH(int, fitting);
    QFETCH(QList<int>, layouts);
    QFETCH(QList<bool>, closed);
    int toastHeight = 0;
    {
        const QScopedPointer<QWidget> probeHost(ShellTest::newHost(QSize(800, 600)));
        // A toast's height depends on font and style, so it is measured on a host of its own. The
        // scope removes that host and its toast before the real one is built.
        toastHeight = toast(probeHost.data(), QStringLiteral("提示"), TOP_CENTRE)->height();
    }
    // Each toast takes its height plus a gap of 10. At a height of 40 and fitting 1 the host is
    // 155 high: 55 px remain above the reserve, enough for one toast at 50 but not for two at 100.
    const QScopedPointer<QWidget> host(ShellTest::newHost(QSize(800, 100 + fitting * (toastHeight + 10) + 5)));
    QList<QPointer<ToastDialog>> toasts;
    for (int layout : layouts) {
        toasts << toast(host.data(), QStringLiteral("提示"), ToastDialog::Layout(layout));
    }
    // The closings are awaited first. The second loop then looks at the toasts that should stay,
    // at a time when the others have already gone.
    for (int i = 0; i < toasts.size(); ++i) {
        if (closed.at(i)) {
            QTRY_VERIFY2(toasts.at(i).isNull(), qPrintable(QString::number(i)));
        }
    }
    for (int i = 0; i < toasts.size(); ++i) {
        QCOMPARE(toasts.at(i).isNull(), closed.at(i));
    }
}

void TestToast::linksGoToTheCallback()
{
    const QScopedPointer<QWidget> host(ShellTest::newHost(QSize(800, 600)));
    ToastDialog* calledWith = nullptr;
    QString link;
    const QPointer<ToastDialog> notice = ToastDialog::showToastDialog(
        host.data(), QStringLiteral("检测到新版本 <a href=\"update\">更新</a> <a href=\"cancel\">取消</a>"),
        ToastDialog::Info, BOTTOM_RIGHT, 0,
        [&](ToastDialog* t, const QString& href) {
            calledWith = t;
            link = href;
        },
        Qt::RichText);
    // Qt signals are public, so the test emits linkActivated itself and needs no click at a
    // position that depends on the font.
    emit notice->findChild<QLabel*>(QStringLiteral("text"))->linkActivated(QStringLiteral("update"));
    QCOMPARE(calledWith, notice.data());
    QCOMPARE(link, QStringLiteral("update"));

    // Without a callback a link does nothing.
    const QPointer<ToastDialog> plain = ToastDialog::showToastDialog(host.data(), QStringLiteral("<a href=\"x\">链接</a>"),
                                                                     ToastDialog::Info, TOP_CENTRE, 0, {}, Qt::RichText);
    emit plain->findChild<QLabel*>(QStringLiteral("text"))->linkActivated(QStringLiteral("x"));
    QVERIFY(!plain.isNull());
}

void TestToast::outsideTextShowsAsItIs_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ampersand in a name") << QStringLiteral("创建书籍《Tom & Jerry》成功");
    QTest::newRow("markup from the service") << QStringLiteral("<b>粗体</b><img src='file:///etc/hostname'>");
    // This text already contains entities. Escaping turns its &lt; into &amp;lt;, which a rich
    // label shows as &lt; again, so the user sees the name as it was written.
    QTest::newRow("escaped-looking name") << QStringLiteral("已恢复书籍《a &lt;b&gt; &amp; c》");
}

// A toast's text is plain: names and service messages show as they are, never as markup;
// a rich template shows the parts escaped into it as they are too.
void TestToast::outsideTextShowsAsItIs()
{
    QFETCH(QString, text);
    const QScopedPointer<QWidget> host(ShellTest::newHost(QSize(800, 600)));
    const QPointer<ToastDialog> plain = toast(host.data(), text, TOP_CENTRE);
    QCOMPARE(ShellTest::shownText(*plain->findChild<QLabel*>(QStringLiteral("text"))), text);
    const QPointer<ToastDialog> rich =
        ToastDialog::showToastDialog(host.data(), QStringLiteral("<h4>失败</h4>") + text.toHtmlEscaped(),
                                     ToastDialog::Error, BOTTOM_RIGHT, 0, {}, Qt::RichText);
    // The heading is a block of its own, so the shown text has a line break after it.
    QCOMPARE(ShellTest::shownText(*rich->findChild<QLabel*>(QStringLiteral("text"))), QStringLiteral("失败\n") + text);
}

void TestToast::resizeReplacesAtOnce()
{
    const QScopedPointer<QWidget> host(ShellTest::newHost(QSize(800, 600)));
    const QPointer<ToastDialog> top = toast(host.data(), QStringLiteral("居中"), TOP_CENTRE);
    const QPointer<ToastDialog> corner = toast(host.data(), QStringLiteral("右下角"), BOTTOM_RIGHT);
    host->resize(1000, 700);
    // No host is named, and the toasts of this one are still moved to suit its new size of 1000 x
    // 700.
    ToastDialog::moveToast(true, nullptr);
    QCOMPARE(top->pos(), QPoint(500 - top->width() / 2, 40));
    QCOMPARE(corner->pos(), QPoint(1000 - corner->width() - 20, 700 - corner->height() - 10));
}

QTEST_MAIN(TestToast)
#include "tst_toast.moc"
