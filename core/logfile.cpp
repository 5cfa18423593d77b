/*
 * Turns Qt messages into lines of a daily file: a type without a level name is dropped, the others
 * are formatted, then appended under one lock. The file is opened and closed for each line, so it
 * does not stay open between messages.
 */
#include "core/logfile.h"

#include "core/constants.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTextStream>
#include <QThread>

#include <cstdio>

QString LogFile::levelName(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg:
        return QStringLiteral("WARN");
    case QtCriticalMsg:
        return QStringLiteral("ERROR");
    case QtFatalMsg:
        return QStringLiteral("FATAL");
    default:
        return QString();
    }
}

QString LogFile::formatLine(QtMsgType type, const QDateTime& time, qint64 threadId, const QString& message)
{
    return QStringLiteral("%1 [%2]-[thread-%3] %4\n")
        .arg(levelName(type), time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
             QString::number(threadId), message);
}

QString LogFile::folderPath()
{
    // Joined without a separator, so the cache path has to end with one.
    return Constants::getCachePath() + QStringLiteral("logs");
}

QString LogFile::filePath(const QDate& date)
{
    return folderPath() + QStringLiteral("/error-%1.log").arg(date.toString(QStringLiteral("yyyyMMdd")));
}

void customMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Q_UNUSED(context);
    if (LogFile::levelName(type).isEmpty()) {
        return;
    }
    // A message raised while this thread is inside the handler (by the file or path
    // calls below) would wait on the lock this thread holds: it goes to stderr instead.
    static thread_local bool inside = false;
    if (inside) {
        std::fputs(qPrintable(message + QLatin1Char('\n')), stderr);
        return;
    }
    inside = true;

    // One time serves both the stamp and the file name, so a line stamped just before midnight
    // goes into that day's file even if the lock comes free only later.
    const QDateTime now = QDateTime::currentDateTime();
    const QString line = LogFile::formatLine(
        type, now, qint64(reinterpret_cast<quintptr>(QThread::currentThreadId())), message);

    static QMutex mutex;
    {
        QMutexLocker locker(&mutex);
        QDir().mkpath(LogFile::folderPath());
        QFile file(LogFile::filePath(now.date()));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            QTextStream stream(&file);
            stream.setEncoding(QStringConverter::Utf8);
            stream << line;
            // Qt ends the program once a fatal message returns from its handler, so the line must
            // have left the stream by then.
            stream.flush();
            file.close();
        }
    }
    inside = false;
}
