#pragma once

#include <QString>

#include <functional>

class QApplication;
class QSharedMemory;
class QTranslator;
class QWidget;

// The steps of the program's start-up that main() strings together, apart so that they
// can be run and checked on their own. GUI thread, before and between event loops.
//
//     QApplication app(argc, argv);
//     QSharedMemory single(StartUp::SINGLE_INSTANCE_KEY);
//     if (!StartUp::claimSingleInstance(single)) { ...; return 0; }
//     ...
//     return StartUp::runLoginLoop(app, [] { return new LoginWindow(nullptr); });
class StartUp
{
public:
    // The one-byte segment whose owner is the running copy of the program.
    static const QString SINGLE_INSTANCE_KEY;
    // The event loop's exit code of a logout: show a new login window.
    static constexpr int LOGOUT_EXIT_CODE = 773;

    // Creates the memory's one-byte segment. When that fails it attaches and detaches
    // once, which removes a segment left by a copy that ended abnormally, and tries
    // again; false while another live copy holds it.
    static bool claimSingleInstance(QSharedMemory& memory);

    // Makes Chinese (China) the default locale, so Qt's own dialogs show Chinese dates and
    // names, then loads Qt's Chinese catalogue ":res/translation/qt_zh_CN.qm" (built in from
    // Qt's qtbase_zh_CN.qm; without it, qtbase_zh_CN.qm of Qt's translations folder) into
    // the translator and installs it, so Qt's own texts ("确定", "取消") read in Chinese;
    // false (nothing installed) when neither can be loaded. Before the first window or
    // message.
    static bool installTranslation(QTranslator& translator);

    // Each pass makes a login window (no parent), shows it and runs the event loop. The
    // exit code LOGOUT_EXIT_CODE closes every top-level window, deletes those that close
    // themselves for good (the main window) and the pass's login window, and starts the
    // next pass; any other code deletes the login window and is returned.
    static int runLoginLoop(QApplication& app, const std::function<QWidget*()>& newLoginWindow);
};
