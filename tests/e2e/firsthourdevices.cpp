// The walk's other program instances: a second device of the same user (a fresh home
// folder) and the restart of this one, each a firsthourdevice process.

#include "firsthourwalk.h"
#include "storedbook.h"

#include "core/ui/skinmanager.h"
#include "service/cloudutil.h"
#include "tests/shell/childprocess.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QProcess>

void FirstHourWalk::startChild(QProcess& child, const QString& program, const QStringList& args)
{
    endWithThisProcess(child, SIGKILL);
    child.start(program, args);
}

// Runs firsthourdevice with the given home folder and succeeds only if it ends normally with code
// 0. args[0] is the role, which also names the instance in the messages.
bool FirstHourWalk::runDevice(const QString& home, const QStringList& args)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These take precedence over HOME. An inherited one would lead the instance to this process's
    // own folders instead of those under home.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        environment.remove(QString::fromLatin1(name));
    }
    // Makes the home folder too if it is missing. The instance uses its temporary folder as the
    // walk's working folder, so the folder must exist before the start.
    QDir().mkpath(home + QStringLiteral("/tmp"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    QProcess device;
    device.setProcessEnvironment(environment);
    // The instance prints its failure to standard output; merged with the error output, it reaches
    // the message below in one read.
    device.setProcessChannelMode(QProcess::MergedChannels);
    startChild(device, QCoreApplication::applicationDirPath() + QStringLiteral("/firsthourdevice"), args);
    waitFor([&device] { return device.state() == QProcess::NotRunning; },
            QStringLiteral("the %1 instance does not end").arg(args.value(0)), 180000);
    const QString output = QString::fromUtf8(device.readAll()).trimmed();
    // The exit code means nothing after a crash, so the exit status is asked first.
    return check(device.exitStatus() == QProcess::NormalExit && device.exitCode() == 0,
                 QStringLiteral("the %1 instance failed (%2): %3").arg(args.value(0)).arg(device.exitCode()).arg(output));
}

// "second" comes with address, password, path of the expected chapters, chapter key and text to
// type. "restart" has just the skin index behind the role, so m_email then holds that index and
// m_password is empty; signInByItself() uses neither.
bool FirstHourWalk::runAsDevice(const QStringList& args)
{
    const QString role = args.value(0);
    m_email = args.value(1);
    m_password = args.value(2);
    const int code = runProgram([this, role, args](QWidget* loginWindow) {
        if (role == QLatin1String("second")) {
            // mid(3) drops the role, the address and the password, so pullOnSecondDevice() counts
            // its own arguments from 0.
            step(QStringLiteral("4 second device"), [&] { pullOnSecondDevice(loginWindow, args.mid(3)); });
        } else {
            step(QStringLiteral("7 restart"), [&] { signInByItself(args.value(1).toInt()); });
        }
        // The device is done: the user closes the main window, which ends the program.
        if (m_failure.isEmpty() && mainWindow()) {
            mainWindow()->close();
        }
    });
    check(code == 0, QStringLiteral("the program ended with %1").arg(code));
    return m_failure.isEmpty();
}

void FirstHourWalk::pullOnSecondDevice(QWidget* login, const QStringList& args)
{
    const QString expectedPath = args.value(0);
    const QString chapterKey = args.value(1);
    const QString typed = args.value(2);
    typeInto<QLineEdit>(login, QStringLiteral("editEmail"), m_email);
    typeInto<QLineEdit>(login, QStringLiteral("editPassword"), m_password);
    click<QAbstractButton>(login, QStringLiteral("loginButton"));
    if (!waitFor([this] { return mainWindow() != nullptr; }, QStringLiteral("no main window after the sign-in"))) {
        return;
    }
    // "云端同步" brings the cloud's book with every chapter's text.
    QFile file(expectedPath);
    const QJsonObject expectedJson = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                                                     : QJsonObject();
    // Without this check an unreadable file would give an empty map, which equals the empty pulled
    // map before anything was synchronised.
    if (!check(!expectedJson.isEmpty(), QStringLiteral("no chapters to compare in %1").arg(expectedPath))) {
        return;
    }
    QMap<QString, QString> expected;
    for (auto it = expectedJson.begin(); it != expectedJson.end(); ++it) {
        expected.insert(it.key(), it.value().toString());
    }
    const QString bookName = QStringLiteral("青云志异");
    showShelf();
    click<QAbstractButton>(mainWindow(), QStringLiteral("cloudSync"));
    QMap<QString, QString> pulled;
    waitFor(
        [&] {
            const QString path = findBookFile(bookName);
            // Reads the book file again at each poll, as it can exist before all its chapters have
            // their text.
            pulled = path.isEmpty() ? pulled : StoredBook::read(path).chapters;
            return pulled == expected;
        },
        QStringLiteral("the pulled chapters differ"), 60000);
    // Names each chapter that differs, which the single message of the wait cannot do. It adds
    // nothing when the maps are equal.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        check(pulled.value(it.key()) == it.value(),
              QStringLiteral("%1 pulled as \"%2\", written as \"%3\"").arg(it.key(), pulled.value(it.key()), it.value()));
    }
    // The same chapter changed here, then uploaded.
    QWidget* page = openBook(bookName);
    // The key is volume/chapter: "第二卷 风起/第一章 山门" splits into "第二卷 风起" and "第一章 山门".
    QTextEdit* editor = page ? openChapter(page, chapterKey.section(QLatin1Char('/'), 0, 0),
                                           chapterKey.section(QLatin1Char('/'), 1))
                             : nullptr;
    if (!editor) {
        return;
    }
    // This text, once uploaded, is the cloud's side of the conflict that secondDevice() settles in
    // the first instance.
    typeAndSave(page, editor, typed);
    click<QAbstractButton>(page, QStringLiteral("uploadBook"));
    waitToast(QStringLiteral("上传云端完成"), 60000);
}

// Types no address or password: the main window must come up from what the earlier run stored.
// skin is the index that run had active.
void FirstHourWalk::signInByItself(int skin)
{
    if (!waitFor([this] { return mainWindow() != nullptr; }, QStringLiteral("the restart does not sign in by itself"))) {
        return;
    }
    check(SkinManager::getSkinIndex() == skin,
          QStringLiteral("the restart shows skin %1, not %2").arg(SkinManager::getSkinIndex()).arg(skin));
    check(CloudUtil::getLoginUser().id() > 0,
          QStringLiteral("the restart knows no signed-in user"));
}
