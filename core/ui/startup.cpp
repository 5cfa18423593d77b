#include "core/ui/startup.h"

#include "core/constants.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

const QString StartUp::SINGLE_INSTANCE_KEY = QStringLiteral("gavrowrite single app shared memory");

namespace {

// How often a lock file removed or replaced between its opening and its locking is opened
// anew before the start goes on without the check.
constexpr int LOCK_TRIES = 5;

// How long a lock whose every taker has ended is waited for: the programs a copy started
// keep the descriptor they inherited only until their start completes.
constexpr int STARTED_PROGRAMS_WAIT_MS = 5000;

// A file descriptor, closed when the object goes.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Q_DISABLE_COPY_MOVE(Descriptor)

    int get() const { return m_fd; }
    // Closes the descriptor held so far and holds fd instead.
    void reset(int fd)
    {
        Descriptor(std::exchange(m_fd, fd));
    }
    // Hands the descriptor on: it is no longer closed here.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

bool startsUnchecked(const QString& why)
{
    qWarning("StartUp::claimSingleInstance: %s; starting without the check for another copy", qPrintable(why));
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool refused(const QString& path)
{
    qWarning("StartUp::claimSingleInstance: %s is held by another copy of the program; this start is refused",
             qPrintable(path));
    return false;
}

// True while the file at name in the folder dir is still the one seen as seen.
bool stillAtTheName(int dir, const QByteArray& name, const struct stat& seen)
{
    struct stat atName {};
    return ::fstatat(dir, name.constData(), &atName, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(atName, seen);
}

// The processes that took the locks the kernel lists on the file seen (/proc/locks; the lock
// waiters left out), 0 for one it cannot name (ended, or not seen from here); empty where
// it lists none.
QList<pid_t> lockTakers(const struct stat& seen)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    const QByteArray file = QByteArray::number(major(seen.st_dev), 16).rightJustified(2, '0') + ':'
                            + QByteArray::number(minor(seen.st_dev), 16).rightJustified(2, '0') + ':'
                            + QByteArray::number(quint64(seen.st_ino));
    QList<pid_t> takers;
    // "1: FLOCK  ADVISORY  WRITE 3111 fe:00:10953894 0 EOF"; a waiter has "->" after the number.
    for (QByteArray line = locks.readLine(); !line.isEmpty(); line = locks.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(1) != "->" && fields.at(5) == file) {
            takers << pid_t(fields.at(4).toInt());
        }
    }
    return takers;
}

// True while the process runs: it exists, is seen from here, and has not ended (an ended
// process not yet reaped by its parent holds nothing).
bool isRunning(pid_t pid)
{
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) {
        return false;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    // "pid (name) state ...": the name may hold anything, so the state follows its last ')'.
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd < 0 || line.mid(nameEnd + 2, 1) != "Z";
}

// Locks fd, the file seen, where no running process is known to hold the lock: a copy
// killed in the moment it starts a program leaves its lock with that program until the
// program's own start completes (its exec closes the descriptor it inherited), and the lock
// is waited for then, for as long as such a start may take. False at once where a running
// process took the lock. Nothing else is taken for a free lock: the lock is locked here, or
// the start is refused.
bool lockLeftToStartingPrograms(int fd, const struct stat& seen)
{
    const QDeadlineTimer deadline(STARTED_PROGRAMS_WAIT_MS);
    bool listedNone = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK) {
            return false;
        }
        // A taker is named by its process id where the kernel still has it, else by 0.
        const QList<pid_t> takers = lockTakers(seen);
        // None listed: let go of between the two looks, or not to be told here.
        if (takers.isEmpty()) {
            if (std::exchange(listedNone, true)) {
                return false;
            }
            continue;
        }
        if (std::any_of(takers.cbegin(), takers.cend(), isRunning) || deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(1);
    }
}

// Puts a new empty file only this user can open, already locked through the descriptor
// returned, at name in the folder dir, in one rename over what was there; -1 with errno set
// when that fails. Made first under a name nobody can foresee, so nothing put in the folder
// meanwhile is taken for it, and nobody else can lock it before it is at the name. Call it
// only while no other start can replace the same file at the name (see the callers).
int replaceByFreshLockedFile(int dir, const QByteArray& name)
{
    const QByteArray fresh = name + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    Descriptor made(
        ::openat(dir, fresh.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (made.get() < 0) {
        return -1;
    }
    if (::flock(made.get(), LOCK_EX | LOCK_NB) != 0 || ::renameat(dir, fresh.constData(), dir, name.constData()) != 0) {
        const int error = errno;
        ::unlinkat(dir, fresh.constData(), 0);
        errno = error;
        return -1;
    }
    return made.release();
}

} // namespace

bool StartUp::claimSingleInstance(QFile& lockFile, const QString& key)
{
    QString name;
    for (const QChar c : key) {
        name += c.isLetterOrNumber() && c.unicode() < 128 ? c : QLatin1Char('_');
    }
    name = QStringLiteral("%1_%2.lock").arg(name).arg(::geteuid());
    const QString folder = Constants::getAppDataPath();
    const QString path = folder + QLatin1Char('/') + name;
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        return startsUnchecked(QStringLiteral("the data folder %1 cannot be made").arg(folder));
    }
    // The folder is checked once and used through this descriptor: what is checked is what
    // holds the lock file, even if the folder's name is given to another folder meanwhile.
    const Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat folderStat {};
    if (dir.get() < 0 || ::fstat(dir.get(), &folderStat) != 0) {
        const int error = errno;
        return startsUnchecked(
            QStringLiteral("the data folder %1 cannot be opened (%2)").arg(folder, qt_error_string(error)));
    }
    if (folderStat.st_uid != ::geteuid()) {
        return startsUnchecked(QStringLiteral("the data folder %1 belongs to another user").arg(folder));
    }
    // Others who can write into the folder can put anything at the name, at any moment:
    // the file is checked and locked through the one descriptor opened here, never opened
    // again by its name. The file at the name is replaced only by a start that holds what
    // keeps every other start from replacing it (its lock, or for a file of another user
    // the folder's), so among starts at the same moment exactly one ends holding the lock.
    const QByteArray fileName = QFile::encodeName(name);
    for (int tries = 0; tries < LOCK_TRIES; ++tries) {
        // Made if missing, never through a link, with no wait on what is no file (a pipe).
        Descriptor made(::openat(dir.get(), fileName.constData(),
                                 O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR));
        const int openError = errno;
        struct stat seen {};
        const bool statted = made.get() >= 0
                                 ? ::fstat(made.get(), &seen) == 0
                                 : ::fstatat(dir.get(), fileName.constData(), &seen, AT_SYMLINK_NOFOLLOW) == 0;
        // Another user's file (possible only where others write into the folder) is never a
        // copy's lock, whether it is held or not: it is replaced under the folder's lock,
        // which keeps the other starts of the moment from replacing it too.
        if (statted && S_ISREG(seen.st_mode) && seen.st_uid != ::geteuid()) {
            if (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                return error == EWOULDBLOCK ? refused(path)
                                            : startsUnchecked(QStringLiteral("the data folder %1 cannot be locked (%2)")
                                                                  .arg(folder, qt_error_string(error)));
            }
            const bool there = stillAtTheName(dir.get(), fileName, seen);
            const int fresh = there ? replaceByFreshLockedFile(dir.get(), fileName) : -1;
            const int error = errno;
            ::flock(dir.get(), LOCK_UN);
            if (!there) {
                continue;
            }
            if (fresh < 0) {
                return startsUnchecked(QStringLiteral("%1 is another user's file and cannot be replaced (%2)")
                                           .arg(path, qt_error_string(error)));
            }
            made.reset(fresh);
        } else if (made.get() < 0) {
            return startsUnchecked(openError == ELOOP
                                       ? QStringLiteral("%1 is a symbolic link").arg(path)
                                       : QStringLiteral("%1 cannot be opened (%2)").arg(path, qt_error_string(openError)));
        } else if (!statted || !S_ISREG(seen.st_mode)) {
            return startsUnchecked(QStringLiteral("%1 is not a file of this user").arg(path));
        } else {
            // A held lock is another copy's, whatever the file's modes have become, unless
            // that copy has ended and only the programs it started still hold it.
            if (::flock(made.get(), LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                if (error != EWOULDBLOCK) {
                    return startsUnchecked(QStringLiteral("%1 cannot be locked (%2)").arg(path, qt_error_string(error)));
                }
                if (!lockLeftToStartingPrograms(made.get(), seen)) {
                    return refused(path);
                }
            }
            // A file others could open may be held open, and locked, by one of them later (one
            // who writes into the folder can rename any such file of this user's to the
            // name): while its lock is held here, a fresh file nobody else can open takes its
            // place.
            if ((seen.st_mode & (S_IRWXG | S_IRWXO)) != 0 && stillAtTheName(dir.get(), fileName, seen)) {
                const int fresh = replaceByFreshLockedFile(dir.get(), fileName);
                if (fresh < 0) {
                    const int error = errno;
                    return startsUnchecked(QStringLiteral("%1 is open to other users and cannot be replaced (%2)")
                                               .arg(path, qt_error_string(error)));
                }
                made.reset(fresh);
            }
        }
        // A file removed or replaced after its opening keeps no later start out: only a lock
        // on the file at the name counts.
        struct stat held {};
        if (made.get() >= 0 && ::fstat(made.get(), &held) == 0 && stillAtTheName(dir.get(), fileName, held)) {
            // lockFile holds the descriptor, and so the lock, from here on (no program
            // started by this one inherits it).
            if (!lockFile.open(made.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
                return startsUnchecked(QStringLiteral("%1 cannot be held").arg(path));
            }
            made.release();
            return true;
        }
    }
    return startsUnchecked(QStringLiteral("%1 was replaced each time it was being locked").arg(path));
}

bool StartUp::installTranslation(QTranslator& translator)
{
    // Dates, month and day names of Qt's own dialogs follow the default locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Built without the catalogue (qt6-translations-l10n missing), Qt's own catalogue of
    // the machine serves.
    if (!translator.load(QStringLiteral(":res/translation/qt_zh_CN.qm"))
        && !translator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}

int StartUp::runLoginLoop(QApplication& app, const std::function<QWidget*()>& newLoginWindow)
{
    for (;;) {
        const std::unique_ptr<QWidget> loginWindow(newLoginWindow());
        loginWindow->show();
        const int code = app.exec();
        if (code != LOGOUT_EXIT_CODE) {
            return code;
        }
        QApplication::closeAllWindows();
        // The main window deletes itself later once closed; it must be gone, with its
        // event subscriptions and connections, before the next sign-in builds another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
