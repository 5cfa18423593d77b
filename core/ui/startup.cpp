#include "core/ui/startup.h"

#include "core/constants.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <memory>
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

// A folder only this user, and at most the user's own group, can write into.
bool onlyThisUserWrites(const struct stat& folder)
{
    return (folder.st_mode & S_IWOTH) == 0 && ((folder.st_mode & S_IWGRP) == 0 || folder.st_gid == ::getegid());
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
    lockFile.setFileName(folder + QLatin1Char('/') + name);
    const QString path = lockFile.fileName();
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
    if (!onlyThisUserWrites(folderStat)) {
        return startsUnchecked(QStringLiteral("other users can write into the data folder %1").arg(folder));
    }
    const QByteArray fileName = QFile::encodeName(name);
    for (int tries = 0; tries < LOCK_TRIES; ++tries) {
        // Made if missing, never through a link, with no wait on what is no file (a pipe);
        // held open to the end of the try, so that its number names no other file meanwhile.
        const Descriptor made(::openat(dir.get(), fileName.constData(),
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
        // Nobody else may open it, and so lock it.
        if ((madeStat.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(made.get(), S_IRUSR | S_IWUSR) != 0) {
            const int error = errno;
            return startsUnchecked(QStringLiteral("%1 is open to other users (%2)").arg(path, qt_error_string(error)));
        }
        // Opened again by its name, which lockFile keeps (no program started by this one
        // inherits it); whatever else opens there is let go and tried anew.
        struct stat heldStat {};
        if (!lockFile.open(QIODevice::ReadOnly) || ::fstat(lockFile.handle(), &heldStat) != 0
            || !sameFile(heldStat, madeStat)) {
            lockFile.close();
            continue;
        }
        if (::flock(lockFile.handle(), LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            lockFile.close();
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
            return true;
        }
        lockFile.close();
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
