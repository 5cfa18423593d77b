#include "core/ui/startup.h"

#include "core/constants.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QTranslator>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const QString StartUp::SINGLE_INSTANCE_KEY = QStringLiteral("gavrowrite single app shared memory");

namespace {

// How often a lock file removed or replaced between its opening and its locking is opened
// anew before the start goes on without the check.
constexpr int LOCK_TRIES = 5;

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

// Puts a new empty file only this user can open at name in the folder dir, in one rename
// over what was there; 0, else the error. Made first under a name nobody can foresee, so
// nothing put in the folder meanwhile is taken for it.
int replaceByFreshFile(int dir, const QByteArray& name)
{
    const QByteArray fresh = name + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const Descriptor made(
        ::openat(dir, fresh.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (made.get() < 0) {
        return errno;
    }
    if (::renameat(dir, fresh.constData(), dir, name.constData()) != 0) {
        const int error = errno;
        ::unlinkat(dir, fresh.constData(), 0);
        return error;
    }
    return 0;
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
    // again by its name.
    const QByteArray fileName = QFile::encodeName(name);
    for (int tries = 0; tries < LOCK_TRIES; ++tries) {
        // Made if missing, never through a link, with no wait on what is no file (a pipe).
        Descriptor made(::openat(dir.get(), fileName.constData(),
                                 O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (made.get() < 0) {
            const int error = errno;
            return startsUnchecked(error == ELOOP
                                       ? QStringLiteral("%1 is a symbolic link").arg(path)
                                       : QStringLiteral("%1 cannot be opened (%2)").arg(path, qt_error_string(error)));
        }
        struct stat madeStat {};
        if (::fstat(made.get(), &madeStat) != 0 || !S_ISREG(madeStat.st_mode) || madeStat.st_uid != ::geteuid()) {
            return startsUnchecked(QStringLiteral("%1 is not a file of this user").arg(path));
        }
        // A file others could open may be held open, and locked, by one of them (one who
        // writes into the folder can rename any such file of this user's to the name): a
        // fresh file that nobody else can open takes its place, and is tried anew.
        if ((madeStat.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            const int error = replaceByFreshFile(dir.get(), fileName);
            if (error != 0) {
                return startsUnchecked(
                    QStringLiteral("%1 is open to other users and cannot be replaced (%2)").arg(path, qt_error_string(error)));
            }
            continue;
        }
        if (::flock(made.get(), LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK) {
                qWarning("StartUp::claimSingleInstance: %s is held by another copy of the program; this start is refused",
                         qPrintable(path));
                return false;
            }
            return startsUnchecked(QStringLiteral("%1 cannot be locked (%2)").arg(path, qt_error_string(error)));
        }
        // A file removed or replaced after its opening keeps no later start out: only a lock
        // on the file at the name counts.
        struct stat atName {};
        if (::fstatat(dir.get(), fileName.constData(), &atName, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(atName, madeStat)) {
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
