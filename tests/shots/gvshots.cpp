// gvshots <dir>: writes every picture of the program's parts into dir. It runs each part
// (see shots.h) as "gvshots <dir> <part>" in a process of its own, with temporary HOME and
// XDG folders on the offscreen platform, and fails when a part fails.
#include "tests/shots/shots.h"

#include "core/ui/skinmanager.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

namespace {

// Plays two roles with one executable. Given a folder, main starts the same program again for each
// registered part, one after the other; given a folder and a part name, it runs that part and
// returns its result as the exit code. Parts get into the table through Shots::add, which has to
// happen before main looks there. main also sets this path before a part runs, and Shots::folder
// hands it to the parts.
QString pictureFolder;

QMap<QString, std::function<int()>>& parts()
{
    // Built on first use, so a part can be added during static initialisation whatever the order
    // of the source files. The map is sorted, so parts run in order of name.
    static QMap<QString, std::function<int()>> all;
    return all;
}

// Runs one part in a child process with its own HOME, XDG and TMPDIR folders.
bool runIsolated(const QString& part)
{
    // Removed with its contents when this function returns, by which time the child has ended.
    QTemporaryDir root;
    if (!root.isValid() || !QDir(root.path()).mkpath(QStringLiteral("home"))
        || !QDir(root.path()).mkpath(QStringLiteral("runtime"))) {
        std::fprintf(stderr, "gvshots: cannot make a temporary folder\n");
        return false;
    }
    // The XDG rules want the runtime folder open to its owner only, and Qt warns when it is not.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // keys() returns a list of its own, so removing entries meanwhile is fine. XDG_RUNTIME_DIR is
    // set after this loop, which would otherwise remove it again.
    for (const QString& name : env.keys()) {
        if (name.startsWith(QLatin1String("GAVRO_")) || name.startsWith(QLatin1String("XDG_"))) {
            env.remove(name);
        }
    }
    env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("TMPDIR"), root.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {pictureFolder, part});
    // -1 waits without a time limit. A crash is tested separately, because the exit code means
    // nothing then.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "gvshots: %s failed\n", qPrintable(part));
        return false;
    }
    return true;
}

} // namespace

QString Shots::folder()
{
    return pictureFolder;
}

int Shots::add(const char* name, const std::function<int()>& run)
{
    // A second part with the same name would replace the first, so names have to be unique.
    parts().insert(QString::fromLatin1(name), run);
    return int(parts().size());
}

QString Shots::skinName(const QString& skin)
{
    return skin.isEmpty() ? QStringLiteral("light") : skin;
}

void Shots::saveGrab(QWidget* widget, const QString& name)
{
    // Takes the skin in force at this moment, so the skin must be changed before the call.
    const QString path =
        QDir(folder()).filePath(QStringLiteral("%1-%2.png").arg(name, skinName(SkinManager::getSkinName())));
    QVERIFY2(widget->grab().save(path), qPrintable(path));
}

int main(int argc, char* argv[])
{
    if (argc == 3) {
        // One part, in this process.
        QApplication app(argc, argv);
        pictureFolder = QDir(app.arguments().at(1)).absolutePath();
        const auto part = parts().constFind(app.arguments().at(2));
        if (part == parts().constEnd()) {
            std::fprintf(stderr, "gvshots: no part named %s\n", argv[2]);
            return 2;
        }
        return (*part)();
    }
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gvshots <folder for the pictures>\n");
        return 2;
    }
    pictureFolder = QDir(app.arguments().at(1)).absolutePath();
    if (!QDir().mkpath(pictureFolder)) {
        std::fprintf(stderr, "gvshots: cannot make %s\n", qPrintable(pictureFolder));
        return 1;
    }
    int failed = 0;
    // A failed part does not stop the rest. With two failures the exit code is still 1, as 2 is
    // kept for wrong arguments.
    for (const QString& part : parts().keys()) {
        failed += runIsolated(part) ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}
