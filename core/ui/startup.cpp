#include "core/ui/startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSharedMemory>
#include <QTranslator>
#include <QWidget>

#include <memory>

const QString StartUp::SINGLE_INSTANCE_KEY = QStringLiteral("gavrowrite single app shared memory");

bool StartUp::claimSingleInstance(QSharedMemory& memory)
{
    if (memory.create(1, QSharedMemory::ReadWrite)) {
        return true;
    }
    // A segment nobody is attached to any more goes away with the last detach.
    if (memory.attach(QSharedMemory::ReadWrite)) {
        memory.detach();
    }
    return memory.create(1, QSharedMemory::ReadWrite);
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
