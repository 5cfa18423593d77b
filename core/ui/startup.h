#pragma once

#include <QString>

#include <functional>

class QApplication;
class QFile;
class QTranslator;
class QWidget;

// The steps of the program's start-up that main() strings together, apart so that they
// can be run and checked on their own. GUI thread, before and between event loops.
//
//     QApplication app(argc, argv);
//     qInstallMessageHandler(customMessageHandler);  // the claim's warnings go to the log
//     QFile single;
//     if (!StartUp::claimSingleInstance(single)) { ...; return 0; }
//     ...
//     return StartUp::runLoginLoop(app, [] { return new LoginWindow(nullptr); });
class StartUp
{
public:
    // The name the running copy's lock file is made from.
    static const QString SINGLE_INSTANCE_KEY;
    // The event loop's exit code of a logout: show a new login window.
    static constexpr int LOGOUT_EXIT_CODE = 773;

    // Locks, without waiting, the lock file of the key and the user in the program's data
    // folder (Constants::getAppDataPath(), made if missing), which is what another copy with
    // the same books and stores would lock: the lock is held while lockFile stays open and
    // goes with the process however it ends, so a copy killed or crashed holds nothing back.
    // A program this one starts keeps nothing of it once its own start is through (its exec
    // closes the descriptor); a start that finds the lock held only by such a program of a
    // copy that has ended waits for that moment (a few seconds at most) instead of being
    // refused. lockFile is opened on the descriptor the lock file was checked and locked
    // through, so it carries no file name. The temporary folder plays no part. False, with a
    // warning in the log, only while another copy holds the lock (whatever the modes of its
    // file have become meanwhile), or while another start of the same moment is replacing
    // the file at the lock's name. A data folder others can write into (a group's, or one open
    // to all) holds the lock as well: a free file at the lock's name that others could open,
    // and so hold locked, and a file of another user there, are replaced by a fresh one that
    // only this user can open; among any number of starts at once exactly one ends holding
    // the lock. The lock is never taken through a link, on what is not a plain file, or in a
    // folder that is not this user's; in those cases, and whenever the file cannot be made,
    // opened, replaced or locked, the start goes on without the check (true, lockFile closed)
    // after a warning in the log.
    static bool claimSingleInstance(QFile& lockFile, const QString& key = SINGLE_INSTANCE_KEY);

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
