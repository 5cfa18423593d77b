#pragma once
// Helpers of the database tests: a log capture and raw SQL on a connection of its own,
// independent of DBUtil, to build fixtures and to look at what a file really holds.

#include <QAtomicInt>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTest>

// Captures every log line while alive and hands it on to the previous handler, so
// QTest::failOnWarning still sees warnings.
class LogCapture
{
public:
    LogCapture()
    {
        QMutexLocker locker(&mutex());
        lines().clear();
        previous() = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous()); }

    QStringList captured(QtMsgType type) const
    {
        QMutexLocker locker(&mutex());
        QStringList out;
        for (const auto& line : lines()) {
            if (line.first == type) {
                out << line.second;
            }
        }
        return out;
    }
    QStringList criticals() const { return captured(QtCriticalMsg); }
    QStringList debugs() const { return captured(QtDebugMsg); }
    int count(QtMsgType type, const QString& part) const
    {
        return captured(type).filter(part).size();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            QMutexLocker locker(&mutex());
            lines() << qMakePair(type, message);
        }
        if (previous()) {
            previous()(type, context, message);
        }
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QList<QPair<QtMsgType, QString>>& lines()
    {
        static QList<QPair<QtMsgType, QString>> l;
        return l;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler p = nullptr;
        return p;
    }
};

// Runs statements on a private connection to file and returns the rows of the last one,
// each row as its values joined with "|" (NULL as "NULL").
inline QStringList rawSql(const QString& file, const QStringList& statements)
{
    static QAtomicInt serial;
    const QString name = QStringLiteral("raw-%1").arg(serial.fetchAndAddRelaxed(1));
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open()) {
            qFatal("rawSql: cannot open %s", qPrintable(file));
        }
        QSqlQuery query(db);
        for (const QString& sql : statements) {
            if (!query.exec(sql)) {
                qFatal("rawSql: %s failed: %s", qPrintable(sql), qPrintable(query.lastError().text()));
            }
        }
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i) {
                values << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
            }
            rows << values.join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

inline QStringList rawSql(const QString& file, const QString& statement)
{
    return rawSql(file, QStringList{statement});
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
