#include "core/ui/startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

const QString StartUp::SINGLE_INSTANCE_KEY = QStringLiteral("gavrowrite single app shared memory");

bool StartUp::claimSingleInstance(QFile& lockFile, const QString& key)
{
    QString name;
    for (const QChar c : key) {
        name += c.isLetterOrNumber() && c.unicode() < 128 ? c : QLatin1Char('_');
    }
    lockFile.setFileName(QStringLiteral("%1/%2_%3.lock").arg(QDir::tempPath(), name).arg(::getuid()));
    if (!lockFile.open(QIODevice::ReadWrite, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qWarning("StartUp::claimSingleInstance: %s cannot be opened (%s); starting without the check for another copy",
                 qPrintable(lockFile.fileName()), qPrintable(lockFile.errorString()));
        return true;
    }
    if (::flock(lockFile.handle(), LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    const int error = errno;
    if (error == EWOULDBLOCK) {
        qWarning("StartUp::claimSingleInstance: %s is held by another copy of the program; this start is refused",
                 qPrintable(lockFile.fileName()));
        lockFile.close();
        return false;
    }
    qWarning("StartUp::claimSingleInstance: %s cannot be locked (%s); starting without the check for another copy",
             qPrintable(lockFile.fileName()), std::strerror(error));
    return true;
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
