#include "core/ui/startup.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCloseEvent>
#include <QDate>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSharedMemory>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <unistd.h>

namespace {

// A login window that ends the event loop with the next code as soon as it shows.
class FakeLoginWindow : public QWidget
{
public:
    explicit FakeLoginWindow(int code)
    {
        ++constructed;
        QTimer::singleShot(0, this, [code] { QCoreApplication::exit(code); });
    }
    ~FakeLoginWindow() override { ++destroyed; }

    static inline int constructed = 0;
    static inline int destroyed = 0;
};

// Another top-level window of a pass (the main window): deleted once closed.
class StrayWindow : public QWidget
{
public:
    StrayWindow() { setAttribute(Qt::WA_DeleteOnClose); }
    static inline int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closeEvents;
        event->accept();
    }
};

QString testKey()
{
    return QStringLiteral("gavrowrite test segment %1").arg(QCoreApplication::applicationPid());
}

} // namespace

// The program's start-up: the login loop and the single-instance claim.
class TestStartUp : public QObject
{
    Q_OBJECT
private slots:
    void logoutStartsNewPass();
    void secondCopyRefused();
    void staleSegmentRecovered();
    void translationInstalled();
};

void TestStartUp::logoutStartsNewPass()
{
    const QList<int> codes = {StartUp::LOGOUT_EXIT_CODE, StartUp::LOGOUT_EXIT_CODE, 5};
    QPointer<StrayWindow> stray;
    QList<bool> strayGoneAtPass;
    const int result = StartUp::runLoginLoop(*qApp, [&]() -> QWidget* {
        const int pass = FakeLoginWindow::constructed;
        strayGoneAtPass << stray.isNull();
        if (pass == 0) {
            stray = new StrayWindow;
            stray->show();
        }
        return new FakeLoginWindow(codes.at(pass));
    });

    QCOMPARE(result, 5);
    QCOMPARE(FakeLoginWindow::constructed, 3);
    QCOMPARE(FakeLoginWindow::destroyed, 3);
    QCOMPARE(StrayWindow::closeEvents, 1);
    // The window closed at the first logout is gone before the second pass begins.
    QCOMPARE(strayGoneAtPass, QList<bool>({true, true, true}));
}

void TestStartUp::secondCopyRefused()
{
    const QString key = testKey() + QStringLiteral(" twice");
    {
        QSharedMemory first(key);
        QVERIFY(StartUp::claimSingleInstance(first));
        QSharedMemory second(key);
        QVERIFY(!StartUp::claimSingleInstance(second));
        // The refused attempt leaves the holder's segment in place.
        QSharedMemory third(key);
        QVERIFY(!StartUp::claimSingleInstance(third));
    }
    QSharedMemory afterwards(key);
    QVERIFY(StartUp::claimSingleInstance(afterwards));
}

void TestStartUp::staleSegmentRecovered()
{
    const QString key = testKey() + QStringLiteral(" stale");
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-segment"), key});
    QVERIFY(holder.waitForReadyRead(15000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("holding"));
    QSharedMemory whileHeld(key);
    QVERIFY(!StartUp::claimSingleInstance(whileHeld));

    holder.kill(); // SIGKILL: the segment stays behind
    QVERIFY(holder.waitForFinished(15000));
    QSharedMemory next(key);
    QVERIFY(StartUp::claimSingleInstance(next));
}

void TestStartUp::translationInstalled()
{
    QTranslator translator;
    QVERIFY(StartUp::installTranslation(translator));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    // The refusal of a second copy is such a box.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Gavro写作"), QStringLiteral("程序已存在请勿多次启动！"),
                    QMessageBox::Ok);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    // Qt's dialogs write dates and names in the default locale.
    QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    QCOMPARE(QLocale().toString(QDate(2024, 5, 6), QStringLiteral("MMMM dddd")), QStringLiteral("五月 星期一"));
    QCoreApplication::removeTranslator(&translator);
}

// "--hold-segment <key>": a stand-in for a running copy, holding the segment until killed.
int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--hold-segment") == 0) {
        QCoreApplication app(argc, argv);
        // Claimed as the program claims it: a segment another run left behind under the same
        // native key (keys are made from temporary files, whose numbers come round again) is
        // dropped first.
        QSharedMemory memory(QString::fromUtf8(argv[2]));
        if (!StartUp::claimSingleInstance(memory)) {
            return 2;
        }
        std::printf("holding\n");
        std::fflush(stdout);
        for (;;) {
            ::pause();
        }
    }
    QApplication app(argc, argv);
    TestStartUp test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
