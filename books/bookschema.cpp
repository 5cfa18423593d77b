#include "books/bookschema.h"

#include "store/book/gvbookmsg.h"
#include "store/book/gvchapter.h"
#include "store/book/gvsub.h"
#include "store/book/gvtext.h"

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
    return QString();
}
