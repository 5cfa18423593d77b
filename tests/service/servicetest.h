#pragma once

#include "servicedouble.h"

#include "core/logfile.h"
#include "service/cloudutil.h"
#include "tests/shell/childprocess.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <memory>

#include <csignal>

// What one request's callback received, and on which thread.
struct CallResult {
    bool done = false;
    bool ok = false;
    QJsonValue data;
    QByteArray body;
    QString message;
    QThread* thread = nullptr;
};
using CallResultPtr = std::shared_ptr<CallResult>;

// A service call's callback that fills the result.
inline CloudCallback recordInto(const CallResultPtr& result)
{
    return [result](const QJsonValue& data, bool ok, const QString& message) {
        *result = {true, ok, data, QByteArray(), message, QThread::currentThread()};
    };
}

inline HttpCallback recordBodyInto(const CallResultPtr& result)
{
    return [result](bool ok, const QByteArray& body, const QString& message) {
        *result = {true, ok, QJsonValue(), body, message, QThread::currentThread()};
    };
}

// Starts a service call and waits (at most 15 s) for its callback.
inline CallResult cloudCall(const std::function<void(const CloudCallback&)>& call)
{
    auto result = std::make_shared<CallResult>();
    call(recordInto(result));
    static_cast<void>(QTest::qWaitFor([result] { return result->done; }, 15000));
    return *result;
}

inline CallResult httpCall(const std::function<void(const HttpCallback&)>& call)
{
    auto result = std::make_shared<CallResult>();
    call(recordBodyInto(result));
    static_cast<void>(QTest::qWaitFor([result] { return result->done; }, 15000));
    return *result;
}

// The requests of the double to that path, in order.
inline QList<DoubleRequest> requestsOf(const ServiceDouble& service, const QString& path)
{
    QList<DoubleRequest> found;
    for (const DoubleRequest& request : service.requests) {
        if (request.path == path) {
            found << request;
        }
    }
    return found;
}

// Starts the double and points the service client at it, trusting its authority.
inline bool startService(ServiceDouble& service)
{
    if (!service.start()) {
        return false;
    }
    service.useAsService();
    CloudUtil::initDefault(QCoreApplication::instance());
    return true;
}

// Starts the double as its own program; it dies with this test however the test ends.
inline void startDoubleProgram(QProcess& program, const QStringList& arguments = QStringList())
{
    endWithThisProcess(program, SIGKILL);
    program.start(QCoreApplication::applicationDirPath() + "/servicedouble", arguments);
}

// Points this process's service client at the double run as its own program, by the
// configuration values it printed first (its first four lines).
inline void useDoubleProgram(const QStringList& lines)
{
    for (const QString& line : lines.first(qMin(qsizetype(4), lines.size()))) {
        qputenv(qPrintable(line.section('=', 0, 0)), line.section('=', 1).toUtf8());
    }
    CloudUtil::initDefault(QCoreApplication::instance());
}

// Adds the program's output lines to lines until it holds count of them (at most 15 s);
// false when the program ended or the time ran out first.
inline bool readLines(QProcess& program, QStringList& lines, int count)
{
    return QTest::qWaitFor([&] {
        while (program.canReadLine()) {
            lines << QString::fromUtf8(program.readLine()).trimmed();
        }
        return lines.size() >= count || program.state() == QProcess::NotRunning;
    }, 15000) && lines.size() >= count;
}

// Lines of today's log file that hold the text.
inline int logLines(const QString& text)
{
    QFile file(LogFile::filePath(QDate::currentDate()));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return int(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).filter(text).size());
}
