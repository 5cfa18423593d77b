#include "doublestatefile.h"
#include "doublestore.h"
#include "servicedouble.h"

#include "service/cloudutil.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr qint64 DEMO_MEMBERSHIP_MS = 365LL * 24 * 3600 * 1000;

int signalPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

// SIGTERM and SIGINT end the event loop (every change is committed already); SIGINT not
// when it came ignored, as a shell starts its background jobs.
void quitOnStopSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
    std::signal(SIGTERM, onStopSignal);
    if (std::signal(SIGINT, onStopSignal) == SIG_IGN) {
        std::signal(SIGINT, SIG_IGN);
    }
}

// The end of the process pid, however it ends, ends the event loop as SIGTERM does. It
// need not be this one's parent. False when no process pid runs.
bool quitWhenEnds(pid_t pid)
{
    // The system call itself: Debian 12's <sys/pidfd.h> declares it without C linkage.
    const int process = int(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0) {
        return false;
    }
    auto* notifier = new QSocketNotifier(process, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
    return true;
}

QString randomPassword()
{
    static const QString letters = QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int i = 0; i < 10; ++i) {
        password += letters.at(QRandomGenerator::system()->bounded(int(letters.size())));
    }
    return password;
}

// Two ready accounts with running memberships and at least a new account's room tickets
// (kept from an earlier run, they may have spent them). Their passwords are made on the
// first run and kept in the folder (owner-only) so later runs print the same ones.
QList<QPair<QString, QString>> demoAccounts(DoubleState& state, const QString& folder)
{
    QList<QPair<QString, QString>> accounts;
    const QString path = folder.isEmpty() ? QString() : folder + QStringLiteral("/demo-accounts.json");
    QFile stored(path);
    if (!path.isEmpty() && stored.open(QIODevice::ReadOnly)) {
        const QJsonArray array = QJsonDocument::fromJson(stored.readAll()).array();
        for (const QJsonValue& item : array) {
            accounts << qMakePair(item["email"].toString(), item["password"].toString());
        }
    }
    if (accounts.isEmpty()) {
        for (int i = 1; i <= 2; ++i) {
            accounts << qMakePair(QStringLiteral("writer%1@gavrowrite.test").arg(i), randomPassword());
        }
        QJsonArray array;
        for (const auto& [email, password] : accounts) {
            array.append(QJsonObject{{"email", email}, {"password", password}});
        }
        QSaveFile out(path);
        if (!path.isEmpty() && out.open(QIODevice::WriteOnly)) {
            out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            out.write(QJsonDocument(array).toJson());
            out.commit();
        }
    }
    for (int i = 0; i < accounts.size(); ++i) {
        const auto& [email, password] = accounts.at(i);
        qint64 id = state.userByEmail(email);
        if (id == 0) {
            id = state.addUser(email, password,
                               QJsonObject{{"name", QStringLiteral("演示写手%1").arg(i + 1)}, {"bindEmail", email}});
        }
        state.setMembership(id, DEMO_MEMBERSHIP_MS);
        QJsonObject& profile = state.users[id].profile;
        profile.insert("pkTicketCount",
                       qMax(profile.value("pkTicketCount").toInteger(), DoubleState::NEW_ACCOUNT_TICKETS));
    }
    return accounts;
}

// The ports of the last run on the folder, so that a program started with the addresses
// printed then finds the double again; none when the folder keeps none.
DoublePorts storedPorts(const QString& folder)
{
    QFile file(folder + QStringLiteral("/ports.json"));
    if (folder.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return DoublePorts();
    }
    const QJsonObject ports = QJsonDocument::fromJson(file.readAll()).object();
    const auto port = [&ports](const char* name) { return quint16(qBound(0, ports.value(name).toInt(), 65535)); };
    return {port("service"), port("push"), port("pk")};
}

void storePorts(const QString& folder, const DoublePorts& ports)
{
    QSaveFile out(folder + QStringLiteral("/ports.json"));
    if (!folder.isEmpty() && out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(QJsonObject{{"service", ports.service}, {"push", ports.push}, {"pk", ports.pk}}).toJson());
        out.commit();
    }
}

// The newest release of the program, as the update check asks for it: the program built
// with this double, unless the state names another.
void knowNewestVersion(DoubleState& state)
{
    const QString name = QStringLiteral("window_version");
    if (!state.appMsgs.contains(name)) {
        state.appMsgs.insert(name, QJsonObject{{"id", 1},
                                               {"name", name},
                                               {"value", QString::number(CloudUtil::AppVersionCode)},
                                               {"addText", QString()},
                                               {"addText2", QString()}});
    }
}

} // namespace

// Runs the service double until it is stopped, after printing the configuration values
// that point the program at it (ready for "export").
//   --state <folder>  keeps the double's state in <folder>/state.sqlite across runs (a
//                     state.json of earlier doubles is moved into it once), and its ports
//                     in <folder>/ports.json: a later run takes them again where they are free
//   --demo            makes sure two ready demo accounts exist and prints them; accounts
//                     registered from then on get a membership too
//   --same-ports      takes the ports of the last run on the folder again or does not
//                     start: for a program that has the addresses of that run
//   --end-with <pid>  ends (as SIGTERM ends it) when process <pid> ends, however that
//                     ends; at once when none runs
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption stateOption(QStringLiteral("state"), QStringLiteral("Folder of the kept state."),
                                         QStringLiteral("folder"));
    const QCommandLineOption demoOption(QStringLiteral("demo"), QStringLiteral("Ready demo accounts."));
    const QCommandLineOption endWithOption(QStringLiteral("end-with"), QStringLiteral("Process to end with."),
                                           QStringLiteral("pid"));
    const QCommandLineOption samePortsOption(QStringLiteral("same-ports"),
                                             QStringLiteral("The last run's ports or none."));
    parser.addOptions({stateOption, demoOption, samePortsOption, endWithOption});
    parser.addHelpOption();
    parser.process(app);
    if (parser.isSet(endWithOption) && !quitWhenEnds(pid_t(parser.value(endWithOption).toLongLong()))) {
        std::fprintf(stderr, "servicedouble: the process to end with has ended\n");
        return 1;
    }

    ServiceDouble service;
    DoubleStore store;
    const QString folder = parser.value(stateOption);
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString storeFile = folder + QStringLiteral("/state.sqlite");
        const QString oldFile = folder + QStringLiteral("/state.json");
        if (!store.open(storeFile)) {
            std::fprintf(stderr, "servicedouble: cannot open %s\n", qPrintable(storeFile));
            return 1;
        }
        const bool stored = store.holdsState();
        if (stored ? !store.load(service.state()) : QFile::exists(oldFile) && !DoubleStateFile::load(service.state(), oldFile)) {
            std::fprintf(stderr, "servicedouble: %s holds no readable state\n",
                         qPrintable(stored ? storeFile : oldFile));
            return 1;
        }
        if (!store.commit(service.state())) {
            std::fprintf(stderr, "servicedouble: cannot write %s\n", qPrintable(storeFile));
            return 1;
        }
        // Moved in: the old file goes, with the unsalted password digests it held.
        if (!stored && QFile::exists(oldFile)) {
            QFile::remove(oldFile);
        }
        service.setStore(&store);
    }
    QList<QPair<QString, QString>> accounts;
    if (parser.isSet(demoOption)) {
        accounts = demoAccounts(service.state(), folder);
        service.state().registeredMembershipMs = DEMO_MEMBERSHIP_MS;
    }
    knowNewestVersion(service.state());
    const DoublePorts stored = storedPorts(folder);
    if (!service.start(stored)) {
        std::fprintf(stderr, "servicedouble: cannot listen on loopback ports\n");
        return 1;
    }
    const DoublePorts ports = service.ports();
    if (parser.isSet(samePortsOption)
        && (ports.service != stored.service || ports.push != stored.push || ports.pk != stored.pk)) {
        std::fprintf(stderr, "servicedouble: the ports of the last run on the folder are taken\n");
        return 1;
    }
    storePorts(folder, ports);
    std::printf("GAVRO_SERVICE_URL=%s\n", qPrintable(service.serviceUrl()));
    std::printf("GAVRO_PUSH_WS_URL=%s\n", qPrintable(service.push().url()));
    std::printf("GAVRO_PK_WS_URL=%s\n", qPrintable(service.pk().url()));
    std::printf("GAVRO_EXTRA_CA_FILE=%s\n", qPrintable(ServiceDouble::caFile()));
    for (const auto& [email, password] : accounts) {
        std::printf("demo account: %s %s\n", qPrintable(email), qPrintable(password));
    }
    std::fflush(stdout);
    // No mail leaves the double: whoever registers by hand reads the code here.
    service.state().social.emailCodeSent = [](const QString& email, const QString& code) {
        std::printf("e-mail code for %s: %s\n", qPrintable(email), qPrintable(code));
        std::fflush(stdout);
    };

    // Requests and timed room ends commit the state themselves; the demo accounts and
    // the version message are committed here.
    service.keepState();
    quitOnStopSignals();
    return app.exec();
}
