/*
 * Counts the calls of an overridden init() to check that it runs once, at the first show, and not
 * again after a hide and second show.
 */
#include "widgets/initwidget.h"

#include <QTest>

namespace {
class CountingWidget : public InitWidget
{
public:
    int inits = 0;
    bool initialisedDuringInit = false;

protected:
    void init() override
    {
        ++inits;
        // Read inside the hook: the flag must be set before init() is entered, not after.
        initialisedDuringInit = getIsInit();
    }
};
} // namespace

class TestInitWidget : public QObject
{
    Q_OBJECT
private slots:
    void initRunsOnceOnFirstShow();
};

void TestInitWidget::initRunsOnceOnFirstShow()
{
    CountingWidget widget;
    QVERIFY(!widget.getIsInit());
    QVERIFY(widget.requireClose());
    QCOMPARE(widget.inits, 0);
    widget.show();
    QCOMPARE(widget.inits, 1);
    QVERIFY(widget.initialisedDuringInit);
    widget.hide();
    widget.show();
    QCOMPARE(widget.inits, 1);
    QVERIFY(widget.getIsInit());
}

QTEST_MAIN(TestInitWidget)
#include "tst_initwidget.moc"
