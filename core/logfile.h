#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The program's only log: warnings, criticals and fatals are appended to one file per
// day in the cache folder ("logs/error-yyyyMMdd.log"); debug and info are dropped.
void customMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

class LogFile
{
public:
    // "WARN", "ERROR" or "FATAL"; empty for the types that are not written.
    static QString levelName(QtMsgType type);
    // One log line, substituted in one pass so "%1" inside the message stays as it is.
    static QString formatLine(QtMsgType type, const QDateTime& time, qint64 threadId, const QString& message);
    static QString folderPath();
    static QString filePath(const QDate& date);
};
