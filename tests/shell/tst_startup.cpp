#include "childprocess.h"
#include "core/ui/startup.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <vector>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Sets an environment variable (unsets it for a null value) while it lives.
class EnvironmentSwitch
{
public:
    EnvironmentSwitch(const char* name, const QString& value)
        : m_name(name), m_before(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
    {
        set(!value.isNull(), QFile::encodeName(value));
    }
    ~EnvironmentSwitch() { set(m_wasSet, m_before); }
    Q_DISABLE_COPY_MOVE(EnvironmentSwitch)

private:
    void set(bool isSet, const QByteArray& value) const
    {
        if (isSet) {
            qputenv(m_name, value);
        } else {
            qunsetenv(m_name);
        }
    }

    const char* const m_name;
    const QByteArray m_before;
    const bool m_wasSet;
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

// What a claim made elsewhere came to: its lock taken, refused, or started without its lock
// file.
constexpr int CLAIMED = 0;
constexpr int REFUSED = 3;
constexpr int UNCHECKED = 4;

std::function<int(QFile&)> claimOf(const QString& key)
{
    return [key](QFile& claim) {
        if (!StartUp::claimSingleInstance(claim, key)) {
            return REFUSED;
        }
        return claim.isOpen() ? CLAIMED : UNCHECKED;
    };
}

// The user nobody, who shares no folder with this test but what is open to all.
const passwd* otherUser()
{
    return ::getpwnam("nobody");
}

// A group this process may give its folders to that is not its own: for root nobody's, else
// one more group of the user's (none when the user has no other).
std::optional<gid_t> groupNotOurOwn()
{
    if (::geteuid() == 0) {
        const passwd* user = otherUser();
        return user && user->pw_gid != ::getegid() ? std::optional<gid_t>(user->pw_gid) : std::nullopt;
    }
    std::vector<gid_t> groups(std::size_t(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(std::size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
    for (const gid_t group : groups) {
        if (group != ::getegid()) {
            return group;
        }
    }
    return std::nullopt;
}

// The path of the file a claim holds, which the claim itself does not carry.
QString heldPath(const QFile& claim)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(claim.handle()));
}

// The lock file of the key, made by a claim let go at once; empty where none was made.
QString lockFileMade(const QString& key)
{
    QFile first;
    return StartUp::claimSingleInstance(first, key) ? heldPath(first) : QString();
}

// A part taken by another user (nobody) with a home folder of its own: a child forked from
// this process, which starts no program, so it needs nothing that user cannot reach (this
// test program may lie in a folder closed to them). The part gets a file the child keeps, as
// it is, until the object goes; the child ends with this process, however that ends.
class OtherUserPart
{
public:
    OtherUserPart(const passwd& user, const QString& home, const std::function<int(QFile&)>& part)
    {
        int channel[2];
        if (::pipe2(channel, O_CLOEXEC) != 0) {
            return;
        }
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            // Nothing of this process's open files: another user's process has none of them.
            if ((channel[1] > 3 && ::close_range(3, channel[1] - 1, 0) != 0) || ::close_range(channel[1] + 1, ~0U, 0) != 0) {
                ::_exit(1);
            }
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
            if (!endWithParent(parent, SIGKILL) || ::setgroups(0, nullptr) != 0 || ::setgid(user.pw_gid) != 0
                || ::setuid(user.pw_uid) != 0) {
                ::_exit(1);
            }
            qputenv("HOME", QFile::encodeName(home));
            qunsetenv("XDG_DATA_HOME");
            QFile kept;
            const char result = char(part(kept));
            if (::write(channel[1], &result, 1) != 1) {
                ::_exit(1);
            }
            for (;;) {
                ::pause();
            }
        }
        ::close(channel[1]);
        m_channel = channel[0];
    }
    ~OtherUserPart()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_channel >= 0) {
            ::close(m_channel);
        }
    }
    Q_DISABLE_COPY_MOVE(OtherUserPart)

    // Waits for the part to be done: what it returned, -1 when it never ran to its end.
    int result() const
    {
        char result = 0;
        return m_channel >= 0 && ::read(m_channel, &result, 1) == 1 ? result : -1;
    }

private:
    pid_t m_pid = -1;
    int m_channel = -1;
};

// A process this test learned the id of (none for 0), killed when the object goes.
class KilledAtTheEnd
{
public:
    explicit KilledAtTheEnd(pid_t pid) : m_pid(pid) {}
    ~KilledAtTheEnd()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
        }
    }
    Q_DISABLE_COPY_MOVE(KilledAtTheEnd)

private:
    const pid_t m_pid;
};

// Claims made at one instant by count children forked from this process, each released by
// the closing of one shared pipe: what each came to, known once every child said it. The
// children keep what they claimed until the object goes (they end with this process,
// however that ends).
class ClaimsAtOnce
{
public:
    ClaimsAtOnce(int count, const QString& key)
    {
        int gate[2];
        int told[2];
        if (::pipe2(gate, O_CLOEXEC) != 0 || ::pipe2(told, O_CLOEXEC) != 0) {
            return;
        }
        const pid_t parent = ::getpid();
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
                ::close(gate[1]);
                char none = 0;
                if (!endWithParent(parent, SIGKILL) || ::read(gate[0], &none, 1) != 0) {
                    ::_exit(1);
                }
                QFile claim;
                const char result = char(claimOf(key)(claim));
                if (::write(told[1], &result, 1) != 1) {
                    ::_exit(1);
                }
                for (;;) {
                    ::pause();
                }
            }
            if (child > 0) {
                m_children << child;
            }
        }
        ::close(gate[0]);
        ::close(told[1]);
        // Every child waits on the gate: closing it lets them all claim at once.
        ::close(gate[1]);
        for (char result = 0; m_results.size() < m_children.size() && ::read(told[0], &result, 1) == 1;) {
            m_results << result;
        }
        ::close(told[0]);
    }
    ~ClaimsAtOnce()
    {
        for (const pid_t child : std::as_const(m_children)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    Q_DISABLE_COPY_MOVE(ClaimsAtOnce)

    // How many claims came to what (CLAIMED, REFUSED, UNCHECKED); -1 while not every child
    // said what its claim came to.
    int came(int what) const
    {
        return m_results.size() == m_children.size() ? int(m_results.count(char(what))) : -1;
    }

private:
    QList<pid_t> m_children;
    QList<char> m_results;
};

// What becomes of the temporary folder while a copy runs.
enum class TempFolderThen {
    Emptied,
    Elsewhere,
    Relative,
    Missing,
};

// What a test does to the place of the lock file once it knows it.
enum class Spoiled {
    LinkAtTheName,
    FolderAtTheName,
    FolderUnmakeable,
    PipeAtTheName,
    FolderOfAnotherUser,
    FolderReadOnly,
};

// What a widened lock file is, before the starts.
enum class AtTheName {
    NothingYet,
    FileOfThisUserOpenToOthers,
    FileOfAnotherUser,
};

// What another user does before this user's start.
enum class OtherUserDoes {
    Starts,
    LocksAFileAtTheLocksName,
    LinksTheLocksName,
};

} // namespace

Q_DECLARE_METATYPE(TempFolderThen)
Q_DECLARE_METATYPE(Spoiled)
Q_DECLARE_METATYPE(OtherUserDoes)
Q_DECLARE_METATYPE(AtTheName)

// The program's start-up: the login loop and the single-instance claim.
class TestStartUp : public QObject
{
    Q_OBJECT
private slots:
    void logoutStartsNewPass();
    void secondCopyRefused();
    void sameDataRefusedWhateverTheTempFolder_data();
    void sameDataRefusedWhateverTheTempFolder();
    void otherDataStarts();
    void otherUserCannotStopOrSteerAStart_data();
    void otherUserCannotStopOrSteerAStart();
    void killedCopyHoldsNothing_data();
    void killedCopyHoldsNothing();
    void killedWhileStartingAProgramHoldsNothing();
    void foreignSegmentAtTheKeyIgnored();
    void lockTakenInAFolderOthersWriteInto_data();
    void lockTakenInAFolderOthersWriteInto();
    void heldLockRefusesWhateverItsModes_data();
    void heldLockRefusesWhateverItsModes();
    void exactlyOneOfManyStartsAtOnce_data();
    void exactlyOneOfManyStartsAtOnce();
    void anotherUsersFileAtTheNameTakenOver();
    void widenedFileAnotherUserHoldsRefuses();
    void spoiledLockPlaceStartsUnchecked_data();
    void spoiledLockPlaceStartsUnchecked();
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

void TestStartUp::sameDataRefusedWhateverTheTempFolder_data()
{
    QTest::addColumn<TempFolderThen>("then");
    // A user clearing it, or a cleaner of old files there.
    QTest::newRow("emptied") << TempFolderThen::Emptied;
    QTest::newRow("another one") << TempFolderThen::Elsewhere;
    QTest::newRow("a relative one") << TempFolderThen::Relative;
    QTest::newRow("a missing one") << TempFolderThen::Missing;
}

// A copy with the same data runs: the next start is refused, whatever became of the
// temporary folder in between.
void TestStartUp::sameDataRefusedWhateverTheTempFolder()
{
    QFETCH(TempFolderThen, then);
    const QString key = testKey() + QStringLiteral(" temporary ") + QString::fromLatin1(QTest::currentDataTag());
    QTemporaryDir before;
    QTemporaryDir elsewhere;
    QVERIFY(before.isValid() && elsewhere.isValid());
    const EnvironmentSwitch firstTemp("TMPDIR", before.path());
    QFile running;
    QVERIFY(StartUp::claimSingleInstance(running, key));
    QVERIFY(running.isOpen());

    QString tempAfter = before.path();
    switch (then) {
    case TempFolderThen::Emptied: {
        const QFileInfoList entries =
            QDir(before.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries) {
            QVERIFY(entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                         : QFile::remove(entry.filePath()));
        }
        break;
    }
    case TempFolderThen::Elsewhere:
        tempAfter = elsewhere.path();
        break;
    case TempFolderThen::Relative:
        tempAfter = QStringLiteral("gvtest-relative-temp");
        break;
    case TempFolderThen::Missing:
        tempAfter = elsewhere.filePath(QStringLiteral("missing"));
        break;
    }
    const EnvironmentSwitch secondTemp("TMPDIR", tempAfter);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is held by another copy of the program; this start is refused$"));
    QFile second;
    QVERIFY(!StartUp::claimSingleInstance(second, key));
}

// A copy with a home folder, and so a data folder, of its own (and a temporary folder of its
// own) starts beside the first; its data folder is made for it.
void TestStartUp::otherDataStarts()
{
    const QString key = testKey() + QStringLiteral(" other data");
    QFile first;
    QVERIFY(StartUp::claimSingleInstance(first, key));
    QVERIFY(first.isOpen());
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const EnvironmentSwitch home("HOME", other.path());
    const EnvironmentSwitch temp("TMPDIR", other.path());
    QFile second;
    QVERIFY(StartUp::claimSingleInstance(second, key));
    QVERIFY(second.isOpen());
    QVERIFY(heldPath(second).startsWith(QFileInfo(other.path()).canonicalFilePath() + QLatin1Char('/')));
}

void TestStartUp::otherUserCannotStopOrSteerAStart_data()
{
    QTest::addColumn<OtherUserDoes>("does");
    QTest::newRow("starts beside this user's copy") << OtherUserDoes::Starts;
    QTest::newRow("locks a file at the name of this user's lock") << OtherUserDoes::LocksAFileAtTheLocksName;
    QTest::newRow("links the name of this user's lock elsewhere") << OtherUserDoes::LinksTheLocksName;
}

// Two users share the temporary folder, as /tmp is shared: neither user's copy refuses the
// other's start, and what the other user puts where they can neither refuses this user's
// start nor makes it create a file elsewhere.
void TestStartUp::otherUserCannotStopOrSteerAStart()
{
    QFETCH(OtherUserDoes, does);
    const passwd* user = otherUser();
    if (::geteuid() != 0 || !user) {
        QSKIP("another user's part needs this test to run as root, and the user nobody");
    }
    const QString key = testKey() + QStringLiteral(" users ") + QString::fromLatin1(QTest::currentDataTag());
    QTemporaryDir shared(QStringLiteral("/tmp/gvtest-shared-XXXXXX"));
    QTemporaryDir theirHome(QStringLiteral("/tmp/gvtest-other-XXXXXX"));
    QVERIFY(shared.isValid() && theirHome.isValid());
    QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0);
    QVERIFY(::chown(QFile::encodeName(theirHome.path()).constData(), user->pw_uid, user->pw_gid) == 0);
    const EnvironmentSwitch temp("TMPDIR", shared.path());

    QString path;
    {
        QFile mine;
        QVERIFY(StartUp::claimSingleInstance(mine, key));
        QVERIFY(mine.isOpen());
        path = heldPath(mine);
        if (does == OtherUserDoes::Starts) {
            const OtherUserPart theirs(*user, theirHome.path(), claimOf(key));
            QCOMPARE(theirs.result(), CLAIMED);
            // Their copy, still running, does not refuse this user's next one.
            mine.close();
            QFile again;
            QVERIFY(StartUp::claimSingleInstance(again, key));
            QVERIFY(again.isOpen());
            return;
        }
    }
    // Before this user's next start, where no copy runs.
    QVERIFY(QFile::remove(path));
    const QString planted = theirHome.filePath(QStringLiteral("planted"));
    const OtherUserPart theirs(*user, theirHome.path(), [does, path, planted](QFile& file) {
        if (does == OtherUserDoes::LinksTheLocksName) {
            return int(QFile::link(planted, path));
        }
        file.setFileName(path);
        return int(file.open(QIODevice::ReadWrite) && ::flock(file.handle(), LOCK_EX | LOCK_NB) == 0);
    });
    QVERIFY(theirs.result() >= 0);
    QFile mine;
    QVERIFY(StartUp::claimSingleInstance(mine, key));
    QVERIFY(mine.isOpen());
    QVERIFY(!QFileInfo::exists(planted));
}

void TestStartUp::killedCopyHoldsNothing_data()
{
    // A program the copy started (a browser, a file manager) outlives it.
    QTest::addColumn<bool>("withChild");
    QTest::newRow("alone") << false;
    QTest::newRow("beside a program it started") << true;
}

void TestStartUp::killedCopyHoldsNothing()
{
    QFETCH(bool, withChild);
    const QString key = testKey() + QStringLiteral(" killed ") + QString::fromLatin1(QTest::currentDataTag());
    QProcess holder;
    endWithThisProcess(holder, SIGKILL);
    QStringList args = {QStringLiteral("--hold-claim"), key};
    if (withChild) {
        args << QStringLiteral("--start-child");
    }
    holder.start(QCoreApplication::applicationFilePath(), args);
    QVERIFY2(holder.waitForReadyRead(15000), "the holder did not say it holds the claim within 15 s");
    const QList<QByteArray> said = holder.readLine().trimmed().split(' ');
    QCOMPARE(said.value(0), QByteArray("holding"));
    const KilledAtTheEnd child(pid_t(said.value(1).toInt()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is held by another copy of the program; this start is refused$"));
    QFile whileHeld;
    QVERIFY(!StartUp::claimSingleInstance(whileHeld, key));

    holder.kill(); // SIGKILL: nothing of the holder runs any more
    QVERIFY2(holder.waitForFinished(15000), "the killed holder did not end within 15 s");
    QFile next;
    QVERIFY(StartUp::claimSingleInstance(next, key));
    QVERIFY(next.isOpen());
}

// A copy killed in the very moment it starts a program: the program, forked and not yet
// through its exec, still holds the descriptor of the lock it inherited. The next start is
// not refused for it: it has the lock once the program's start completes (here, once the
// next start opens the lock file).
void TestStartUp::killedWhileStartingAProgramHoldsNothing()
{
    const QString key = testKey() + QStringLiteral(" killed while starting a program");
    int ready[2];
    int arm[2];
    int armed[2];
    QVERIFY(::pipe2(ready, O_CLOEXEC) == 0 && ::pipe2(arm, O_CLOEXEC) == 0 && ::pipe2(armed, O_CLOEXEC) == 0);
    const pid_t parent = ::getpid();
    const pid_t copy = ::fork();
    if (copy == 0) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        QFile claim;
        if (!endWithParent(parent, SIGKILL) || !StartUp::claimSingleInstance(claim, key) || !claim.isOpen()) {
            ::_exit(1);
        }
        const QByteArray path = QFile::encodeName(heldPath(claim));
        const pid_t program = ::fork();
        if (program == 0) {
            // The started program between its fork and its exec, which closes the lock's
            // descriptor (it is close-on-exec); it goes on once armed and the lock file is
            // opened again.
            char go = 0;
            const int watch = ::inotify_init1(IN_CLOEXEC);
            if (::read(arm[0], &go, 1) != 1 || watch < 0 || ::inotify_add_watch(watch, path.constData(), IN_OPEN) < 0
                || ::write(armed[1], &go, 1) != 1) {
                ::_exit(1);
            }
            alignas(inotify_event) char event[sizeof(inotify_event) + NAME_MAX + 1];
            if (::read(watch, event, sizeof event) <= 0) {
                ::_exit(1);
            }
            ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(1);
        }
        const int said = int(program);
        if (program < 0 || ::write(ready[1], &said, sizeof said) != sizeof said) {
            ::_exit(1);
        }
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    ::close(arm[0]);
    ::close(armed[1]);
    int program = 0;
    const bool started = ::read(ready[0], &program, sizeof program) == sizeof program;
    ::close(ready[0]);
    const KilledAtTheEnd startedProgram(started ? program : 0);
    QVERIFY2(started, "the copy did not start its program");

    ::kill(copy, SIGKILL);
    QCOMPARE(::waitpid(copy, nullptr, 0), copy);
    char go = 1;
    const bool isArmed = ::write(arm[1], &go, 1) == 1 && ::read(armed[0], &go, 1) == 1;
    ::close(arm[1]);
    ::close(armed[0]);
    QVERIFY(isArmed);
    QFile next;
    QVERIFY(StartUp::claimSingleInstance(next, key));
    QVERIFY(next.isOpen());
}

void TestStartUp::foreignSegmentAtTheKeyIgnored()
{
    const QString key = testKey() + QStringLiteral(" foreign");
    const ForeignSegment foreign(key);
    QVERIFY2(foreign.attached(), "no segment could be made at the key");
    QFile claim;
    QVERIFY(StartUp::claimSingleInstance(claim, key));
}

void TestStartUp::lockTakenInAFolderOthersWriteInto_data()
{
    QTest::addColumn<bool>("ofAnotherGroup");
    QTest::addColumn<int>("mode");
    // Shared with a group, as with umask 002 in a folder of another group.
    QTest::newRow("the data folder writable by a group not the user's") << true << 0775;
    QTest::newRow("the data folder open to all, as /tmp is") << false << 01777;
}

// Others who can write into the data folder do not make the start go on unchecked: the lock
// is taken there, and a second copy with the same data is refused while it is held.
void TestStartUp::lockTakenInAFolderOthersWriteInto()
{
    QFETCH(bool, ofAnotherGroup);
    QFETCH(int, mode);
    const std::optional<gid_t> group = ofAnotherGroup ? groupNotOurOwn() : std::optional<gid_t>(::getegid());
    if (!group) {
        QSKIP("a folder of another group needs this test to run as root, or a user with a group besides its own");
    }
    const QString key = testKey() + QStringLiteral(" others write ") + QString::fromLatin1(QTest::currentDataTag());
    QTemporaryDir place;
    QVERIFY(place.isValid());
    const EnvironmentSwitch data("XDG_DATA_HOME", place.filePath(QStringLiteral("data")));
    QString folder;
    {
        QFile first;
        QVERIFY(StartUp::claimSingleInstance(first, key));
        folder = QFileInfo(heldPath(first)).path();
    }
    const QByteArray nativeFolder = QFile::encodeName(folder);
    QVERIFY(::chown(nativeFolder.constData(), uid_t(-1), *group) == 0);
    QVERIFY(::chmod(nativeFolder.constData(), mode_t(mode)) == 0);

    QFile running;
    QVERIFY(StartUp::claimSingleInstance(running, key));
    QVERIFY(running.isOpen());
    QCOMPARE(QFileInfo(heldPath(running)).path(), folder);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is held by another copy of the program; this start is refused$"));
    QFile second;
    QVERIFY(!StartUp::claimSingleInstance(second, key));
}

void TestStartUp::heldLockRefusesWhateverItsModes_data()
{
    QTest::addColumn<QString>("widen"); // as the shell says it
    QTest::newRow("the lock file given 0644") << "chmod 0644 %file";
    QTest::newRow("the data folder shared with the group") << "chmod -R g+rw %folder";
    QTest::newRow("the lock file open to all") << "chmod 0666 %file";
}

// The modes of a running copy's lock file widened (to share or back up the data folder): the
// next start is refused all the same, and the running copy's file stays at the name.
void TestStartUp::heldLockRefusesWhateverItsModes()
{
    QFETCH(QString, widen);
    const QString key = testKey() + QStringLiteral(" widened ") + QString::fromLatin1(QTest::currentDataTag());
    QTemporaryDir place;
    QVERIFY(place.isValid());
    const EnvironmentSwitch data("XDG_DATA_HOME", place.filePath(QStringLiteral("data")));
    QFile running;
    QVERIFY(StartUp::claimSingleInstance(running, key));
    QVERIFY(running.isOpen());
    const QString path = heldPath(running);
    QCOMPARE(QProcess::execute(QStringLiteral("sh"),
                               {QStringLiteral("-c"), widen.replace(QStringLiteral("%file"), QStringLiteral("\"$1\""))
                                                          .replace(QStringLiteral("%folder"), QStringLiteral("\"$2\"")),
                                QStringLiteral("sh"), path, QFileInfo(path).path()}),
             0);
    QVERIFY(QFileInfo(path).permissions() & QFile::ReadGroup);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is held by another copy of the program; this start is refused$"));
    QFile second;
    QVERIFY(!StartUp::claimSingleInstance(second, key));
    QCOMPARE(heldPath(running), path);
    struct stat atName {};
    struct stat held {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &atName) == 0 && ::fstat(running.handle(), &held) == 0);
    QCOMPARE(atName.st_ino, held.st_ino);
}

void TestStartUp::exactlyOneOfManyStartsAtOnce_data()
{
    QTest::addColumn<AtTheName>("atTheName");
    QTest::newRow("no lock file yet") << AtTheName::NothingYet;
    QTest::newRow("a free lock file open to others") << AtTheName::FileOfThisUserOpenToOthers;
    QTest::newRow("another user's file at the lock's name") << AtTheName::FileOfAnotherUser;
}

// Many starts released at one instant, round after round: exactly one holds the lock, every
// other is refused, none goes on unchecked, whatever waited at the lock's name.
void TestStartUp::exactlyOneOfManyStartsAtOnce()
{
    QFETCH(AtTheName, atTheName);
    const passwd* user = otherUser();
    if (atTheName == AtTheName::FileOfAnotherUser && (::geteuid() != 0 || !user)) {
        QSKIP("giving a file to the user nobody needs this test to run as root");
    }
    const QString key = testKey() + QStringLiteral(" at once ") + QString::fromLatin1(QTest::currentDataTag());
    QTemporaryDir place;
    QVERIFY(place.isValid());
    const EnvironmentSwitch data("XDG_DATA_HOME", place.filePath(QStringLiteral("data")));
    const QString path = lockFileMade(key);
    QVERIFY(!path.isEmpty());
    const QByteArray nativePath = QFile::encodeName(path);
    constexpr int starts = 16;
    for (int round = 0; round < 8; ++round) {
        switch (atTheName) {
        case AtTheName::NothingYet:
            QVERIFY(QFile::remove(path));
            break;
        case AtTheName::FileOfThisUserOpenToOthers:
            QVERIFY(::chmod(nativePath.constData(), 0644) == 0);
            break;
        case AtTheName::FileOfAnotherUser:
            QVERIFY(::chown(nativePath.constData(), user->pw_uid, user->pw_gid) == 0);
            break;
        }
        const ClaimsAtOnce claims(starts, key);
        QCOMPARE(claims.came(CLAIMED), 1);
        QCOMPARE(claims.came(REFUSED), starts - 1);
        QCOMPARE(QFileInfo(path).ownerId(), ::geteuid());
    }
}

// Another user's file at the lock's name (they write into the data folder), even one held
// locked, is never a copy's lock: a start takes the name over with a file of its own, and
// the next start is refused while that copy runs.
void TestStartUp::anotherUsersFileAtTheNameTakenOver()
{
    const passwd* user = otherUser();
    if (::geteuid() != 0 || !user) {
        QSKIP("giving a file to the user nobody needs this test to run as root");
    }
    const QString key = testKey() + QStringLiteral(" another user's file");
    QTemporaryDir place;
    QVERIFY(place.isValid());
    const EnvironmentSwitch data("XDG_DATA_HOME", place.filePath(QStringLiteral("data")));
    const QString path = lockFileMade(key);
    QVERIFY(!path.isEmpty());
    QVERIFY(::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) == 0);
    QFile othersLock(path);
    QVERIFY(othersLock.open(QIODevice::ReadOnly));
    QCOMPARE(::flock(othersLock.handle(), LOCK_EX | LOCK_NB), 0);

    QFile mine;
    QVERIFY(StartUp::claimSingleInstance(mine, key));
    QVERIFY(mine.isOpen());
    QCOMPARE(heldPath(mine), path);
    QCOMPARE(QFileInfo(path).ownerId(), ::geteuid());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is held by another copy of the program; this start is refused$"));
    QFile second;
    QVERIFY(!StartUp::claimSingleInstance(second, key));
}

// One who writes into the data folder can rename a file of this user's that others may open
// to the lock's name, and hold it locked: a held lock may be a running copy's, so the start
// is refused while they hold it (two copies of one data folder would be worse); once they
// let go, the next start takes the name over with a file only this user can open.
void TestStartUp::widenedFileAnotherUserHoldsRefuses()
{
    const passwd* user = otherUser();
    if (::geteuid() != 0 || !user) {
        QSKIP("another user's part needs this test to run as root, and the user nobody");
    }
    const QString key = testKey() + QStringLiteral(" others hold");
    QTemporaryDir place(QStringLiteral("/tmp/gvtest-held-XXXXXX"));
    QTemporaryDir theirHome(QStringLiteral("/tmp/gvtest-other-XXXXXX"));
    QVERIFY(place.isValid() && theirHome.isValid());
    QVERIFY(::chown(QFile::encodeName(theirHome.path()).constData(), user->pw_uid, user->pw_gid) == 0);
    const EnvironmentSwitch data("XDG_DATA_HOME", place.filePath(QStringLiteral("data")));
    const QString path = lockFileMade(key);
    QVERIFY(!path.isEmpty());
    // Every folder on the way open to the other user, and the file readable by them.
    for (QString folder = QFileInfo(path).path(); folder.startsWith(place.path()); folder = QFileInfo(folder).path()) {
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    }
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    {
        const OtherUserPart theirs(*user, theirHome.path(), [path](QFile& file) {
            file.setFileName(path);
            return int(file.open(QIODevice::ReadOnly) && ::flock(file.handle(), LOCK_EX | LOCK_NB) == 0);
        });
        QCOMPARE(theirs.result(), 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is held by another copy of the program; this start is refused$"));
        QFile refused;
        QVERIFY(!StartUp::claimSingleInstance(refused, key));
    }

    QFile mine;
    QVERIFY(StartUp::claimSingleInstance(mine, key));
    QVERIFY(mine.isOpen());
    QCOMPARE(heldPath(mine), path);
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFile::Permissions());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is held by another copy of the program; this start is refused$"));
    QFile second;
    QVERIFY(!StartUp::claimSingleInstance(second, key));
}

void TestStartUp::spoiledLockPlaceStartsUnchecked_data()
{
    QTest::addColumn<Spoiled>("spoiled");
    QTest::addColumn<QString>("warning");
    QTest::newRow("a link at the lock's name") << Spoiled::LinkAtTheName << "is a symbolic link";
    QTest::newRow("a folder at the lock's name") << Spoiled::FolderAtTheName << "cannot be opened \\(.*\\)";
    QTest::newRow("a pipe at the lock's name") << Spoiled::PipeAtTheName << "is not a file of this user";
    QTest::newRow("no data folder, and none can be made") << Spoiled::FolderUnmakeable << "the data folder .* cannot be made";
    QTest::newRow("the data folder another user's") << Spoiled::FolderOfAnotherUser << "the data folder .* belongs to another user";
    QTest::newRow("the data folder read-only") << Spoiled::FolderReadOnly << "cannot be opened \\(.*\\)";
}

// Where the lock file cannot be trusted or made, the program starts without it, a warning in
// the log, and creates nothing elsewhere.
void TestStartUp::spoiledLockPlaceStartsUnchecked()
{
    QFETCH(Spoiled, spoiled);
    QFETCH(QString, warning);
    const passwd* user = otherUser();
    const bool root = ::geteuid() == 0;
    if (spoiled == Spoiled::FolderOfAnotherUser && (!root || !user)) {
        QSKIP("giving a file to the user nobody needs this test to run as root");
    }
    if (spoiled == Spoiled::FolderReadOnly && root) {
        QSKIP("root writes into a read-only folder");
    }
    const QString key = testKey() + QStringLiteral(" spoiled ") + QString::fromLatin1(QTest::currentDataTag());
    QTemporaryDir place;
    QVERIFY(place.isValid());
    QVERIFY(QDir(place.path()).mkdir(QStringLiteral("temp")));
    const EnvironmentSwitch temp("TMPDIR", place.filePath(QStringLiteral("temp")));
    const EnvironmentSwitch data("XDG_DATA_HOME", place.filePath(QStringLiteral("data")));
    const QString path = lockFileMade(key);
    QVERIFY(!path.isEmpty());
    const QString folder = QFileInfo(path).path();
    const QByteArray nativeFolder = QFile::encodeName(folder);
    const QString target = place.filePath(QStringLiteral("target"));
    switch (spoiled) {
    case Spoiled::LinkAtTheName:
        QVERIFY(QFile::remove(path) && QFile::link(target, path));
        break;
    case Spoiled::FolderAtTheName:
        QVERIFY(QFile::remove(path) && QDir().mkdir(path));
        break;
    case Spoiled::PipeAtTheName:
        QVERIFY(QFile::remove(path) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        break;
    case Spoiled::FolderUnmakeable: {
        QVERIFY(QDir(folder).removeRecursively());
        QFile inTheWay(folder);
        QVERIFY(inTheWay.open(QIODevice::WriteOnly));
        break;
    }
    case Spoiled::FolderOfAnotherUser:
        QVERIFY(::chown(nativeFolder.constData(), user->pw_uid, user->pw_gid) == 0);
        break;
    case Spoiled::FolderReadOnly:
        QVERIFY(QFile::remove(path));
        QVERIFY(::chmod(nativeFolder.constData(), 0555) == 0);
        break;
    }
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(warning + QStringLiteral("; starting without the check for another copy$")));
    QFile claim;
    const bool claimed = StartUp::claimSingleInstance(claim, key);
    // So that the temporary folder can go.
    ::chmod(nativeFolder.constData(), 0755);
    QVERIFY(claimed);
    QVERIFY(!claim.isOpen());
    QVERIFY(!QFileInfo::exists(target));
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

// "--hold-claim <key> [--start-child]": a stand-in for a running copy, holding the claim
// until killed; with --start-child it starts a program that outlives it (sleep), as the
// program starts one, and says its process id ("holding <id>", else "holding 0").
int main(int argc, char* argv[])
{
    if ((argc == 3 || argc == 4) && qstrcmp(argv[1], "--hold-claim") == 0) {
        // The data folder is named after the program, as in the test.
        const QCoreApplication app(argc, argv);
        QFile claim;
        if (!StartUp::claimSingleInstance(claim, QString::fromUtf8(argv[2]))) {
            return 2;
        }
        pid_t child = 0;
        char sleep[] = "sleep";
        char duration[] = "600";
        char* childArgs[] = {sleep, duration, nullptr};
        if (argc == 4 && ::posix_spawnp(&child, sleep, nullptr, nullptr, childArgs, environ) != 0) {
            return 2;
        }
        std::printf("holding %d\n", int(child));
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
