#include "books/bookschema.h"

#include "store/book/gvbookmsg.h"
#include "store/book/gvchapter.h"
#include "store/book/gvrecord.h"
#include "store/book/gvsub.h"
#include "store/book/gvtext.h"
#include "store/book/quickinput.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

namespace {

// What decides a table's writes, as read from the file.
struct TableShape {
    // "name type notnull default pk" per column, sorted.
    QStringList columns;
    // "unique origin partial columns" per unique index, and the foreign keys, sorted.
    QStringList constraints;
    // The lower-case words of the table's statement.
    QSet<QString> words;
    bool found = false;
};

QStringList rows(const QSqlDatabase& db, const QString& sql, const QString& argument, int columns)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QStringList out;
    query.prepare(sql);
    query.addBindValue(argument);
    if (!query.exec()) {
        return {QStringLiteral("unreadable")};
    }
    while (query.next()) {
        QStringList fields;
        for (int i = 0; i < columns; ++i) {
            fields << (query.isNull(i) ? QStringLiteral("<null>") : query.value(i).toString());
        }
        out << fields.join(QLatin1Char(' '));
    }
    return out;
}

TableShape shapeOf(const QSqlDatabase& db, const QString& table)
{
    TableShape shape;
    const QStringList sql =
        rows(db, QStringLiteral("select sql from sqlite_master where type = 'table' and name = ?"), table, 1);
    if (sql.size() != 1 || sql.first() == QLatin1String("unreadable")) {
        return shape;
    }
    shape.found = true;
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9_]+"));
    const QStringList words = sql.first().toLower().split(separators, Qt::SkipEmptyParts);
    shape.words = QSet<QString>(words.cbegin(), words.cend());
    shape.columns = rows(db, QStringLiteral("select name, lower(type), \"notnull\", dflt_value, pk from pragma_table_info(?)"),
                         table, 5);
    shape.columns.sort();
    const QStringList indexes = rows(
        db, QStringLiteral("select name, origin, partial from pragma_index_list(?) where \"unique\" = 1"), table, 3);
    for (const QString& index : indexes) {
        const QString name = index.section(QLatin1Char(' '), 0, 0);
        const QStringList indexed =
            rows(db, QStringLiteral("select name from pragma_index_info(?) order by seqno"), name, 1);
        shape.constraints << QStringLiteral("unique %1 %2").arg(index.section(QLatin1Char(' '), 1), indexed.join(','));
    }
    const QStringList keys = rows(
        db, QStringLiteral("select \"table\", \"from\", \"to\", on_update, on_delete from pragma_foreign_key_list(?)"),
        table, 5);
    for (const QString& key : keys) {
        shape.constraints << QStringLiteral("foreign ") + key;
    }
    shape.constraints.sort();
    return shape;
}

// The core tables as the program makes them, read once from a database in memory.
const QHash<QString, TableShape>& ownShapes()
{
    static const QHash<QString, TableShape> shapes = [] {
        QHash<QString, TableShape> made;
        // Made once per run, so the connection name is never taken.
        const QString name = QStringLiteral("BookSchema");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QStringLiteral(":memory:"));
            if (db.open()) {
                const QHash<QString, QString> statements{
                    {QStringLiteral("GvBookMsg"), GvBookMsgDao::tableSql(QStringLiteral("GvBookMsg"))},
                    {QStringLiteral("GvSub"), GvSubDao::tableSql(QStringLiteral("GvSub"))},
                    {QStringLiteral("GvChapter"), GvChapterDao::tableSql(QStringLiteral("GvChapter"))},
                    {QStringLiteral("GvText"), GvTextDao::tableSql(QStringLiteral("GvText"))},
                    {QStringLiteral("GvRecord"), GvRecordDao::tableSql(QStringLiteral("GvRecord"))},
                    {QStringLiteral("QuickInput"), QuickInputDao::tableSql(QStringLiteral("QuickInput"))},
                };
                for (auto it = statements.cbegin(); it != statements.cend(); ++it) {
                    QSqlQuery query(db);
                    if (query.exec(it.value())) {
                        made.insert(it.key(), shapeOf(db, it.key()));
                    }
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return made;
    }();
    return shapes;
}

// The first index on the table that may refuse a write: one over an expression (which a
// write evaluates, and which may fail), one with a condition (likewise), or one with a
// collation SQLite does not bring. An index over plain columns only orders them.
QString writeRefusingIndex(const QSqlDatabase& db, const QString& table)
{
    const QStringList indexes =
        rows(db, QStringLiteral("select name, partial from pragma_index_list(?) where \"unique\" = 0"), table, 2);
    for (const QString& index : indexes) {
        const QString name = index.section(QLatin1Char(' '), 0, 0);
        if (index.section(QLatin1Char(' '), 1) != QLatin1String("0")) {
            return name;
        }
        const QStringList keys = rows(
            db, QStringLiteral("select cid, upper(coll) from pragma_index_xinfo(?) where key = 1"), name, 2);
        for (const QString& key : keys) {
            const QString coll = key.section(QLatin1Char(' '), 1);
            if (key.section(QLatin1Char(' '), 0, 0).toLongLong() < -1
                || (coll != QLatin1String("BINARY") && coll != QLatin1String("NOCASE") && coll != QLatin1String("RTRIM"))) {
                return name;
            }
        }
    }
    return QString();
}

// Whether the table's next id leaves room: ids are handed out from the larger of the
// stored sequence and the largest id, and no book uses more than a tiny part of them. A
// sequence or an id near the end would make every new row fail.
bool idsLeaveRoom(const QSqlDatabase& db, const QString& table)
{
    const qint64 limit = qint64(1) << 53;
    const QStringList sequence = rows(db, QStringLiteral("select seq from sqlite_sequence where name = ?"), table, 1);
    for (const QString& seq : sequence) {
        if (seq.toLongLong() >= limit || seq == QLatin1String("unreadable")) {
            return false;
        }
    }
    QSqlQuery query(db);
    // The table name is one of the program's own, never taken from the file.
    if (!query.exec(QStringLiteral("select max(rowid) from \"%1\"").arg(table)) || !query.next()) {
        return false;
    }
    return query.value(0).toLongLong() < limit;
}

} // namespace

QString BookSchema::tableFault(const QSqlDatabase& db, const QString& table)
{
    const TableShape own = ownShapes().value(table);
    const TableShape file = shapeOf(db, table);
    if (!own.found || !file.found) {
        return QStringLiteral("缺少表 %1").arg(table);
    }
    if (file.columns != own.columns) {
        return QStringLiteral("表 %1 的列与本程序的不同").arg(table);
    }
    if (file.constraints != own.constraints) {
        return QStringLiteral("表 %1 含有本程序没有的唯一索引或外键").arg(table);
    }
    // Conflict clauses, checks and collations show only in the statement.
    if (!own.words.contains(file.words)) {
        return QStringLiteral("表 %1 含有本程序没有的约束").arg(table);
    }
    if (const QString index = writeRefusingIndex(db, table); !index.isEmpty()) {
        return QStringLiteral("表 %1 含有会使写入失败的索引 %2").arg(table, index);
    }
    if (own.words.contains(QStringLiteral("autoincrement")) && !idsLeaveRoom(db, table)) {
        return QStringLiteral("表 %1 的编号已近用尽").arg(table);
    }
    return QString();
}
