#include "childprocess.h"
#include "core/ui/startup.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSharedMemory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <grp.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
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
    return QStringLiteral("gavrowrite test lock %1").arg(QCoreApplication::applicationPid());
}

// Points TMPDIR at another folder while it lives.
class TempFolderSwitch
{
public:
    explicit TempFolderSwitch(const QString& folder) : m_before(qgetenv("TMPDIR")) { qputenv("TMPDIR", QFile::encodeName(folder)); }
    ~TempFolderSwitch() { qputenv("TMPDIR", m_before); }
    Q_DISABLE_COPY_MOVE(TempFolderSwitch)

private:
    const QByteArray m_before;
};

// A System V segment another program made and stays attached to, at the very key Qt 6's
// QSharedMemory gives a key in this temporary folder: ftok(key file, 'Q'), the key file
// named by nativeKey(). Keys made so come round again between programs (ftok keeps 16 bits
// of the file's number). Removed with the object.
class ForeignSegment
{
public:
    explicit ForeignSegment(const QString& key) : m_keyFile(QSharedMemory(key).nativeKey())
    {
        QFile file(m_keyFile);
        if (!file.open(QIODevice::WriteOnly)) {
            return;
        }
        const key_t native = ::ftok(QFile::encodeName(m_keyFile).constData(), 'Q');
        m_id = ::shmget(native, 1, IPC_CREAT | IPC_EXCL | 0600);
        if (m_id != -1) {
            m_address = ::shmat(m_id, nullptr, 0);
        }
    }
    ~ForeignSegment()
    {
        if (m_address != reinterpret_cast<void*>(-1)) {
            ::shmdt(m_address);
        }
        if (m_id != -1) {
            ::shmctl(m_id, IPC_RMID, nullptr);
        }
        QFile::remove(m_keyFile);
    }
    Q_DISABLE_COPY_MOVE(ForeignSegment)

    bool attached() const { return m_address != reinterpret_cast<void*>(-1); }

private:
    const QString m_keyFile;
    int m_id = -1;
    void* m_address = reinterpret_cast<void*>(-1);
};

// Exit codes of a child's claim ("--claim"): its lock taken, refused, or started without
// its lock file.
constexpr int CLAIMED = 0;
constexpr int REFUSED = 3;
constexpr int UNCHECKED = 4;

} // namespace

// The program's start-up: the login loop and the single-instance claim.
class TestStartUp : public QObject
{
    Q_OBJECT
private slots:
    void logoutStartsNewPass();
    void secondCopyRefused();
    void otherTempFolderStarts();
    void otherUserStarts();
    void killedCopyHoldsNothing();
    void foreignSegmentAtTheKeyIgnored();
    void unopenableLockFileStarts();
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
        QFile first;
        QVERIFY(StartUp::claimSingleInstance(first, key));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is held by another copy of the program; this start is refused$"));
        QFile second;
        QVERIFY(!StartUp::claimSingleInstance(second, key));
        // The refused attempt leaves the holder's lock in place.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is held by another copy of the program; this start is refused$"));
        QFile third;
        QVERIFY(!StartUp::claimSingleInstance(third, key));
    }
    QFile afterwards;
    QVERIFY(StartUp::claimSingleInstance(afterwards, key));
}

void TestStartUp::otherTempFolderStarts()
{
    const QString key = testKey() + QStringLiteral(" folders");
    QFile first;
    QVERIFY(StartUp::claimSingleInstance(first, key));
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const TempFolderSwitch switched(other.path());
    QFile second;
    QVERIFY(StartUp::claimSingleInstance(second, key));
    QVERIFY(second.fileName().startsWith(other.path() + QLatin1Char('/')));
}

void TestStartUp::otherUserStarts()
{
    if (::getuid() != 0) {
        QSKIP("a claim as another user needs this test to run as root");
    }
    const QString key = testKey() + QStringLiteral(" users");
    // A temporary folder all users share: in /tmp, as this test's own folder is closed to them.
    QTemporaryDir shared(QStringLiteral("/tmp/gvtest-shared-XXXXXX"));
    QVERIFY(shared.isValid());
    QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0);
    const TempFolderSwitch switched(shared.path());
    QFile mine;
    QVERIFY(StartUp::claimSingleInstance(mine, key));

    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    other.setChildProcessModifier([] {
        const gid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(1);
        }
    });
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--claim"), key});
    QVERIFY2(other.waitForFinished(15000), "the other user's claim did not end within 15 s");
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QCOMPARE(other.exitCode(), CLAIMED);
}

void TestStartUp::killedCopyHoldsNothing()
{
    const QString key = testKey() + QStringLiteral(" killed");
    QProcess holder;
    endWithThisProcess(holder, SIGKILL);
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-claim"), key});
    QVERIFY2(holder.waitForReadyRead(15000), "the holder did not say it holds the claim within 15 s");
    QCOMPARE(holder.readLine().trimmed(), QByteArray("holding"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is held by another copy of the program; this start is refused$"));
    QFile whileHeld;
    QVERIFY(!StartUp::claimSingleInstance(whileHeld, key));

    holder.kill(); // SIGKILL: nothing of the holder runs any more
    QVERIFY2(holder.waitForFinished(15000), "the killed holder did not end within 15 s");
    QFile next;
    QVERIFY(StartUp::claimSingleInstance(next, key));
}

void TestStartUp::foreignSegmentAtTheKeyIgnored()
{
    const QString key = testKey() + QStringLiteral(" foreign");
    const ForeignSegment foreign(key);
    QVERIFY2(foreign.attached(), "no segment could be made at the key");
    QFile claim;
    QVERIFY(StartUp::claimSingleInstance(claim, key));
}

void TestStartUp::unopenableLockFileStarts()
{
    const QString key = testKey() + QStringLiteral(" unopenable");
    QString path;
    {
        QFile named;
        QVERIFY(StartUp::claimSingleInstance(named, key));
        path = named.fileName();
    }
    // Something else of that name in the way: a folder.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be opened .*; starting without the check for another copy$"));
    QFile claim;
    const bool claimed = StartUp::claimSingleInstance(claim, key);
    QDir().rmdir(path);
    QVERIFY(claimed);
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

// "--hold-claim <key>": a stand-in for a running copy, holding the claim until killed.
// "--claim <key>": a start of another copy, ending with CLAIMED, REFUSED or UNCHECKED.
int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--hold-claim") == 0) {
        QFile claim;
        if (!StartUp::claimSingleInstance(claim, QString::fromUtf8(argv[2]))) {
            return 2;
        }
        std::printf("holding\n");
        std::fflush(stdout);
        for (;;) {
            ::pause();
        }
    }
    if (argc == 3 && qstrcmp(argv[1], "--claim") == 0) {
        QFile claim;
        if (!StartUp::claimSingleInstance(claim, QString::fromUtf8(argv[2]))) {
            return REFUSED;
        }
        return claim.isOpen() ? CLAIMED : UNCHECKED;
    }
    QApplication app(argc, argv);
    TestStartUp test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
