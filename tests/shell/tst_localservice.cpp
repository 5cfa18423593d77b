#include "tests/service/servicetest.h"
#include "tests/shell/localservice.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

template <typename Start>
std::pair<bool, QString> waitStatus(Start start)
{
    auto result = std::make_shared<std::tuple<bool, bool, QString>>();
    start([result](bool ok, const QString& message) { *result = {true, ok, message}; });
    static_cast<void>(QTest::qWaitFor([result] { return std::get<0>(*result); }, 15000));
    return {std::get<1>(*result), std::get<2>(*result)};
}

// The bound of a wait for a process to come, get ready or go. Each wait ends on what it
// waits for; the bound only stops a row that would hang, generous enough for a start under
// the sanitizers on a busy machine, and the row then names what was missing.
constexpr int WAIT_BOUND_MS = 120000;

// Whether the process runs (an ended one not yet reaped does not).
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    // "<pid> (<name>) <state> ...": the name may hold parentheses itself.
    const QByteArray line = stat.readAll();
    const QByteArray state = line.mid(line.lastIndexOf(')') + 1).trimmed();
    return !state.startsWith('Z') && !state.startsWith('X');
}

// The process of the program named (one of build/bin) that a script started: the script's
// own process once it became that program, else a child of it; 0 while none runs.
qint64 startedBy(qint64 script, const QString& name)
{
    const QString program = QFileInfo(QCoreApplication::applicationDirPath() + "/" + name).canonicalFilePath();
    QList<qint64> processes{script};
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(script));
    if (children.open(QIODevice::ReadOnly)) {
        for (const QByteArray& child : children.readAll().split(' ')) {
            if (!child.trimmed().isEmpty()) {
                processes << child.trimmed().toLongLong();
            }
        }
    }
    for (const qint64 pid : std::as_const(processes)) {
        if (running(pid) && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == program) {
            return pid;
        }
    }
    return 0;
}

// Whether the process has a handler of its own for the signal.
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
        }
    }
    return false;
}

// What process said on its channels so far.
QString saidBy(QProcess& process)
{
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// Waits for a start of run-program.sh, or another script, to end: empty when it did, else
// what was missing.
QString ended(QProcess& start, const QString& what)
{
    if (start.state() == QProcess::NotRunning || start.waitForFinished(WAIT_BOUND_MS)) {
        return QString();
    }
    return QStringLiteral("%1 still ran %2 s after it started; it said: %3").arg(what).arg(WAIT_BOUND_MS / 1000).arg(saidBy(start));
}

// Waits until the process has gone: empty when it did, else what was missing.
QString gone(qint64 pid, const QString& what)
{
    if (QTest::qWaitFor([pid] { return !running(pid); }, WAIT_BOUND_MS)) {
        return QString();
    }
    return QStringLiteral("%1 (process %2) still ran after %3 s").arg(what).arg(pid).arg(WAIT_BOUND_MS / 1000);
}

QString serviceFolder()
{
    return QDir::homePath() + "/.local/share/gavrowrite-service/";
}

// What a start of the local service may change in its folder.
QList<QByteArray> serviceFiles()
{
    QList<QByteArray> contents;
    for (const char* name : {"service.log", "ports.json", "state.sqlite"}) {
        QFile file(serviceFolder() + name);
        contents << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return contents;
}

// The program as run-program.sh starts it, from a terminal (the shell leads its group), with
// local-service.sh or a script that sources it.
void startProgram(QProcess& shell, const QString& script = QString())
{
    shell.setProcessEnvironment(cleanEnvironment());
    startAsFromTerminal(shell, SIGKILL);
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral(". \"$0\"; run_program \"$1\""),
                                       script.isEmpty() ? QFINDTESTDATA("../../scripts/local-service.sh") : script,
                                       QCoreApplication::applicationDirPath()});
}

// The configuration values the process was started with.
QMap<QString, QString> serviceValuesOf(qint64 pid)
{
    QMap<QString, QString> values;
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (environ.open(QIODevice::ReadOnly)) {
        for (const QByteArray& entry : environ.readAll().split('\0')) {
            if (entry.startsWith("GAVRO_")) {
                values.insert(QString::fromUtf8(entry.left(entry.indexOf('='))),
                              QString::fromUtf8(entry.mid(entry.indexOf('=') + 1)));
            }
        }
    }
    return values;
}

} // namespace

// The local service of the demo run (scripts/local-service.sh, as run-program.sh uses it):
// it starts without a configured host, prints a ready demo account and keeps its state.
class TestLocalService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void hostConfigured_data();
    void hostConfigured();
    void demoAccountSignsIn();
    void endsWithItsStarter_data();
    void endsWithItsStarter();
    void endsWithItsScriptKilled();
    void runsAsLongAsTheProgram_data();
    void runsAsLongAsTheProgram();
    void comesBackForTheProgram_data();
    void comesBackForTheProgram();
    void programEndsDuringComeback_data();
    void programEndsDuringComeback();

private:
    // Starts the program as run-program.sh does and waits until it runs, ready for the
    // signal, beside its local service.
    void runProgram(QProcess& script, int signal, qint64* program, qint64* service);
    void startsNothing(qint64 program, qint64 service);
    void endsAfterTheProgram(QProcess& script, qint64 program, qint64 service, int signal, bool toGroup);
};

void TestLocalService::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
}

void TestLocalService::hostConfigured_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<bool>("configured");
    QTest::newRow("nothing configured") << "" << false;
    QTest::newRow("host") << "GAVRO_SERVICE_HOST" << true;
    QTest::newRow("address") << "GAVRO_SERVICE_URL" << true;
}

void TestLocalService::hostConfigured()
{
    QFETCH(QString, variable);
    QFETCH(bool, configured);
    QProcessEnvironment environment = cleanEnvironment();
    if (!variable.isEmpty()) {
        environment.insert(variable, "service.example");
    }
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral(". \"$0\"; service_host_configured \"$1\""),
                                       QFINDTESTDATA("../../scripts/local-service.sh"),
                                       QCoreApplication::applicationDirPath()});
    QVERIFY(shell.waitForFinished(15000));
    QCOMPARE(shell.exitCode() == 0, configured);
}

void TestLocalService::demoAccountSignsIn()
{
    LocalService first;
    QVERIFY2(first.start(QFINDTESTDATA("../../scripts/local-service.sh")), qPrintable(first.output.join('\n')));
    QVERIFY(first.environment.value("GAVRO_SERVICE_URL").startsWith("https://127.0.0.1:"));
    QVERIFY(QFile::exists(first.environment.value("GAVRO_EXTRA_CA_FILE")));
    QVERIFY(!first.accounts.isEmpty());
    QVERIFY(first.output.contains("Local service: " + first.environment.value("GAVRO_SERVICE_URL") + " (state in "
                                  + QDir::homePath() + "/.local/share/gavrowrite-service)"));
    first.use();
    const auto [email, password] = first.accounts.first();
    const auto signedIn = waitStatus([email = email, password = password](auto done) {
        CloudUtil::login(email, password, [done](const QJsonValue&, bool ok, const QString& message) { done(ok, message); });
    });
    QVERIFY2(signedIn.first, qPrintable(signedIn.second));
    QVERIFY(CloudUtil::isVip());
    // Above the ids the program keeps for the service's own peers.
    QVERIFY(CloudUtil::getUserId() > 10000);
    QVERIFY(first.stop());

    const QFileInfo state(QDir::homePath() + "/.local/share/gavrowrite-service/state.sqlite");
    QVERIFY(state.exists());
    QCOMPARE(state.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // After a restart the same account and the stored token still work.
    LocalService second;
    QVERIFY2(second.start(QFINDTESTDATA("../../scripts/local-service.sh")), qPrintable(second.output.join('\n')));
    QCOMPARE(second.accounts, first.accounts);
    // The addresses printed for a second copy of the program still hold.
    QCOMPARE(second.environment, first.environment);
    second.use();
    const auto byToken = waitStatus([](auto done) { CloudUtil::loginByToken(done); });
    QVERIFY2(byToken.first, qPrintable(byToken.second));
    QCOMPARE(CloudUtil::getLoginUser().name(), QStringLiteral("演示写手1"));
    QVERIFY(second.stop());
}

void TestLocalService::endsWithItsStarter_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("killed") << int(SIGKILL);
    QTest::newRow("interrupted") << int(SIGINT);
}

// A process that starts the local service as the first-hour walk does ends early, by a
// signal, while the script still waits for the double: the double ends too.
void TestLocalService::endsWithItsStarter()
{
    QFETCH(int, signal);
    const QString data = QDir::tempPath() + "/" + QTest::currentDataTag();
    const QString folder = data + "/gavrowrite-service";
    // The script as it is, but held where it first waits for the double it started (its
    // grep), the double's process id written into its folder, until the process that
    // started the shell has ended.
    const QString script = data + "/held-local-service.sh";
    QVERIFY(QDir().mkpath(data));
    QFile held(script);
    QVERIFY(held.open(QIODevice::WriteOnly));
    held.write(". '" + QFINDTESTDATA("../../scripts/local-service.sh").toUtf8() + "'\n" + R"(
grep() {
    echo "$LOCAL_SERVICE_PID" > "$LOCAL_SERVICE_DIR/double.new" && mv "$LOCAL_SERVICE_DIR/double.new" "$LOCAL_SERVICE_DIR/double.pid"
    while kill -0 "$PPID" 2>/dev/null; do
        command sleep 0.05
    done
    command grep "$@"
}
)");
    held.close();

    QProcess starter;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", data);
    starter.setProcessEnvironment(environment);
    starter.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-local-service"), script});
    QFile pidFile(folder + "/double.pid");
    static_cast<void>(
        QTest::qWaitFor([&] { return pidFile.exists() || starter.state() == QProcess::NotRunning; }, WAIT_BOUND_MS));
    QVERIFY2(pidFile.exists(), starter.state() == QProcess::NotRunning
                                   ? "the starter ended before the script started the local service"
                                   : "the script had not started the local service after the wait's bound");
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    QVERIFY(running(pid));

    QCOMPARE(::kill(pid_t(starter.processId()), signal), 0);
    const QString starterLeft = ended(starter, QStringLiteral("the starter, after signal %1,").arg(signal));
    QVERIFY2(starterLeft.isEmpty(), qPrintable(starterLeft));
    QCOMPARE(starter.exitStatus(), QProcess::CrashExit);
    const QString serviceLeft = gone(pid, QStringLiteral("the local service, after the process that started it ended,"));
    if (!serviceLeft.isEmpty()) {
        ::kill(pid_t(pid), SIGKILL);
    }
    QVERIFY2(serviceLeft.isEmpty(), qPrintable(serviceLeft));
}

// The script that started the local service (run-program.sh, while the program runs) is
// killed, so that none of its traps runs: the double ends too, and its ports are free.
void TestLocalService::endsWithItsScriptKilled()
{
    LocalService service;
    QVERIFY2(service.start(QFINDTESTDATA("../../scripts/local-service.sh")), qPrintable(service.output.join('\n')));
    const qint64 pid = service.pid;
    QVERIFY(running(pid));
    QList<quint16> ports;
    for (const char* name : {"GAVRO_SERVICE_URL", "GAVRO_PUSH_WS_URL", "GAVRO_PK_WS_URL"}) {
        ports << quint16(QUrl(service.environment.value(name)).port());
    }
    service.killScript();
    const QString serviceLeft = gone(pid, QStringLiteral("the local service, after the script that started it was killed,"));
    if (!serviceLeft.isEmpty()) {
        ::kill(pid_t(pid), SIGKILL);
    }
    QVERIFY2(serviceLeft.isEmpty(), qPrintable(serviceLeft));
    for (const quint16 port : std::as_const(ports)) {
        QTcpServer server;
        QVERIFY2(server.listen(QHostAddress::LocalHost, port), qPrintable(QString::number(port)));
    }
}

void TestLocalService::runsAsLongAsTheProgram_data()
{
    QTest::addColumn<int>("signal");
    // Sent to the process group of the script (a terminal's Ctrl+C, its closing, the end of
    // a session) or to the script's process alone.
    QTest::addColumn<bool>("toGroup");
    QTest::newRow("script killed") << int(SIGKILL) << false;
    QTest::newRow("terminated") << int(SIGTERM) << false;
    QTest::newRow("interrupted") << int(SIGINT) << true;
    QTest::newRow("hung up") << int(SIGHUP) << true;
    QTest::newRow("group terminated") << int(SIGTERM) << true;
    QTest::newRow("group killed") << int(SIGKILL) << true;
}

// The program as run-program.sh starts it, with the local service: a second start while it
// runs changes nothing; however the script ends, the service runs until the program has
// ended, and then ends too; a signal other than SIGKILL ends the program as its close does.
void TestLocalService::runsAsLongAsTheProgram()
{
    QFETCH(int, signal);
    QFETCH(bool, toGroup);
    QProcess script;
    qint64 program = 0;
    qint64 service = 0;
    runProgram(script, signal, &program, &service);
    if (QTest::currentTestFailed()) {
        return;
    }
    startsNothing(program, service);
    if (QTest::currentTestFailed()) {
        return;
    }
    endsAfterTheProgram(script, program, service, signal, toGroup);
}

void TestLocalService::comesBackForTheProgram_data()
{
    // How the local service is ended alone, and then the program.
    QTest::addColumn<int>("serviceSignal");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("toGroup");
    // Second starts at the same moment.
    QTest::addColumn<int>("starts");
    QTest::newRow("service terminated, program killed") << int(SIGTERM) << int(SIGKILL) << false << 1;
    QTest::newRow("service killed, group terminated") << int(SIGKILL) << int(SIGTERM) << true << 1;
    QTest::newRow("two starts at once") << int(SIGKILL) << int(SIGKILL) << false << 2;
}

// The local service of the program run-program.sh started ends alone: a second start brings
// it back for that program, at the address the program has and with the same state, and it
// runs until that program has ended, not until the script that brought it back has. Of
// second starts at the same moment one brings it back, the others find it running there.
void TestLocalService::comesBackForTheProgram()
{
    QFETCH(int, serviceSignal);
    QFETCH(int, signal);
    QFETCH(bool, toGroup);
    QFETCH(int, starts);
    QProcess script;
    qint64 program = 0;
    qint64 service = 0;
    runProgram(script, signal, &program, &service);
    if (QTest::currentTestFailed()) {
        return;
    }
    // Printed before the script became the program, but maybe not read from the pipe yet.
    static const QRegularExpression demo(QStringLiteral("Demo account: (\\S+)  password: (\\S+)"));
    QString printed;
    QRegularExpressionMatch account;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            printed += QString::fromUtf8(script.readAllStandardOutput());
            account = demo.match(printed);
            return account.hasMatch() || script.state() == QProcess::NotRunning;
        },
        WAIT_BOUND_MS));
    QVERIFY2(account.hasMatch(), qPrintable(QStringLiteral("no demo account came from the script; it said: ") + printed));

    QCOMPARE(::kill(pid_t(service), serviceSignal), 0);
    const QString serviceLeft = gone(service, QStringLiteral("the local service, sent signal %1,").arg(serviceSignal));
    QVERIFY2(serviceLeft.isEmpty(), qPrintable(serviceLeft));
    std::vector<std::unique_ptr<QProcess>> again;
    for (int i = 0; i < starts; ++i) {
        startProgram(*again.emplace_back(std::make_unique<QProcess>()));
    }
    QStringList said;
    for (const auto& start : again) {
        const QString startLeft = ended(*start, QStringLiteral("a second start of run-program.sh"));
        QVERIFY2(startLeft.isEmpty(), qPrintable(startLeft));
        said << saidBy(*start);
        QVERIFY2(start->exitCode() == 0, qPrintable(said.last()));
    }
    const QMap<QString, QString> values = serviceValuesOf(program);
    const QString address = values.value("GAVRO_SERVICE_URL");
    QVERIFY(!address.isEmpty());
    QVERIFY2(said.filter("runs again at " + address + ",").size() == 1, qPrintable(said.join('\n')));
    QVERIFY2(said.filter("running already, with its local service at " + address + ":").size() == starts - 1,
             qPrintable(said.join('\n')));
    QFile pidFile(serviceFolder() + "service.pid");
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const qint64 back = pidFile.readAll().trimmed().toLongLong();
    QVERIFY(back != service && running(back));
    QVERIFY(running(program));

    // At the program's addresses, with the accounts of the state it had.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        qputenv(qPrintable(it.key()), it.value().toUtf8());
    }
    CloudUtil::initDefault(qApp);
    const auto signedIn = waitStatus([email = account.captured(1), password = account.captured(2)](auto done) {
        CloudUtil::login(email, password, [done](const QJsonValue&, bool ok, const QString& message) { done(ok, message); });
    });
    QVERIFY2(signedIn.first, qPrintable(signedIn.second));

    startsNothing(program, back);
    if (QTest::currentTestFailed()) {
        return;
    }
    endsAfterTheProgram(script, program, back, signal, toGroup);
}

void TestLocalService::programEndsDuringComeback_data()
{
    // Whether the program ends only once the service that comes back for it is up.
    QTest::addColumn<bool>("serviceUp");
    QTest::newRow("program ends as the service starts") << false;
    QTest::newRow("program ends once the service is up") << true;
}

// The program whose local service a second start brings back ends meanwhile: the start says
// so, and leaves no service running.
void TestLocalService::programEndsDuringComeback()
{
    QFETCH(bool, serviceUp);
    QProcess script;
    qint64 program = 0;
    qint64 service = 0;
    runProgram(script, SIGKILL, &program, &service);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(::kill(pid_t(service), SIGKILL), 0);
    const QString serviceLeft = gone(service, QStringLiteral("the local service, killed,"));
    QVERIFY2(serviceLeft.isEmpty(), qPrintable(serviceLeft));

    // The script as it is, but the program is killed where the script looks whether the
    // service it started is up: at the first look, or at the look that finds it up. The
    // script goes on once the program has gone.
    const QString held = QDir::tempPath() + "/" + QTest::currentDataTag() + ".sh";
    QFile file(held);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(". '%1'\n"
                              "grep() {\n"
                              "    command grep \"$@\"\n"
                              "    found=$?\n"
                              "    if [ \"$found\" -eq 0 ] || [ %2 = no ]; then\n"
                              "        kill -KILL %3 2>/dev/null\n"
                              "        while { tr '\\0' '\\n' < /proc/%3/environ; } 2>/dev/null | command grep -q ^GAVRO_; do\n"
                              "            command sleep 0.05\n"
                              "        done\n"
                              "    fi\n"
                              "    return \"$found\"\n"
                              "}\n")
                   .arg(QFINDTESTDATA("../../scripts/local-service.sh"), serviceUp ? "yes" : "no")
                   .arg(program)
                   .toUtf8());
    file.close();
    QProcess again;
    startProgram(again, held);
    const QString startLeft = ended(again, QStringLiteral("the second start of run-program.sh"));
    QVERIFY2(startLeft.isEmpty(), qPrintable(startLeft));
    const QString said = saidBy(again);
    QVERIFY2(said.contains("Gavro写作 ended while its local service was being brought back: nothing was started."),
             qPrintable(said));
    QVERIFY2(!said.contains("runs again") && !said.contains("could not come back"), qPrintable(said));
    QCOMPARE(again.exitCode(), 0);
    QVERIFY(!running(program));
    QFile pidFile(serviceFolder() + "service.pid");
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const qint64 back = pidFile.readAll().trimmed().toLongLong();
    const QString backLeft = gone(back, QStringLiteral("the local service, after the program it came back for ended,"));
    if (!backLeft.isEmpty()) {
        ::kill(pid_t(back), SIGKILL);
    }
    QVERIFY2(backLeft.isEmpty(), qPrintable(backLeft));
}

void TestLocalService::runProgram(QProcess& script, int signal, qint64* program, qint64* service)
{
    startProgram(script);
    QVERIFY2(script.waitForStarted(), qPrintable(script.errorString()));
    // Ready once the program has installed its handling of the signal (SIGKILL needs none),
    // which it does last before its login window shows; or never, once the script, or the
    // program it became, has ended.
    const auto ready = [&] {
        *program = startedBy(script.processId(), "gavrowrite");
        return *program != 0 && (signal == SIGKILL || catches(*program, signal));
    };
    static_cast<void>(
        QTest::qWaitFor([&] { return ready() || script.state() == QProcess::NotRunning; }, WAIT_BOUND_MS));
    if (!ready()) {
        QString missing;
        if (script.state() == QProcess::NotRunning) {
            missing = QStringLiteral("the script, or the program it became, ended (status %1, code %2) before the "
                                     "program was ready for signal %3")
                          .arg(script.exitStatus())
                          .arg(script.exitCode())
                          .arg(signal);
        } else if (*program == 0) {
            missing = QStringLiteral("no program ran from the script after %1 s (its local service %2)")
                          .arg(WAIT_BOUND_MS / 1000)
                          .arg(startedBy(script.processId(), "servicedouble") != 0 ? "runs" : "does not run");
        } else {
            missing = QStringLiteral("the program runs but had not installed its handling of signal %1 after %2 s")
                          .arg(signal)
                          .arg(WAIT_BOUND_MS / 1000);
        }
        QVERIFY2(false, qPrintable(missing + QStringLiteral("; the script said: ") + saidBy(script)));
    }
    *service = startedBy(script.processId(), "servicedouble");
    QVERIFY2(*service != 0, "the program runs without the local service its script started");
}

// While the program and its local service run, a start of run-program.sh ends at once and
// changes nothing.
void TestLocalService::startsNothing(qint64 program, qint64 service)
{
    const QList<QByteArray> files = serviceFiles();
    QProcess again;
    startProgram(again);
    const QString startLeft = ended(again, QStringLiteral("a start of run-program.sh beside the running program"));
    QVERIFY2(startLeft.isEmpty(), qPrintable(startLeft));
    QCOMPARE(again.exitCode(), 0);
    QVERIFY2(again.readAllStandardOutput().contains("running already"), qPrintable(again.readAllStandardError()));
    QVERIFY(files == serviceFiles());
    QVERIFY(running(service) && running(program));
}

// The signal goes to the program that script became (or to its group): the service runs
// until the program has ended, and then ends too.
void TestLocalService::endsAfterTheProgram(QProcess& script, qint64 program, qint64 service, int signal, bool toGroup)
{
    // Held while the signal comes: the service must outlive what the signal does to the rest.
    ::kill(pid_t(program), SIGSTOP);
    QCOMPARE(::kill(toGroup ? -pid_t(script.processId()) : pid_t(script.processId()), signal), 0);
    const bool serviceGone = QTest::qWaitFor([&] { return running(program) && !running(service); }, 500);
    ::kill(pid_t(program), SIGCONT);
    QVERIFY2(!serviceGone, "the local service ended before the program");
    const QString programLeft = gone(program, QStringLiteral("the program, after signal %1,").arg(signal));
    QVERIFY2(programLeft.isEmpty(), qPrintable(programLeft));
    if (signal != SIGKILL) {
        const QString scriptLeft = ended(script, QStringLiteral("the script the program became"));
        QVERIFY2(scriptLeft.isEmpty(), qPrintable(scriptLeft));
        QCOMPARE(script.exitStatus(), QProcess::NormalExit);
        QCOMPARE(script.exitCode(), 0);
    }
    const QString serviceLeft = gone(service, QStringLiteral("the local service, after the program ended,"));
    if (!serviceLeft.isEmpty()) {
        ::kill(pid_t(service), SIGKILL);
    }
    QVERIFY2(serviceLeft.isEmpty(), qPrintable(serviceLeft));
}

// "--start-local-service <script>": starts the local service with that script, as the
// first-hour walk does, and runs until a signal ends it.
int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--start-local-service") == 0) {
        QCoreApplication app(argc, argv);
        // Ended by SIGINT also where it was started with the signal ignored.
        std::signal(SIGINT, SIG_DFL);
        LocalService service;
        service.start(QString::fromLocal8Bit(argv[2]));
        for (;;) {
            ::pause();
        }
    }
    QApplication app(argc, argv);
    TestLocalService test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_localservice.moc"
