#pragma once

#include "store/basedao.h"

#include <QDebug>
#include <QList>
#include <QSharedPointer>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

// Builds one select (or delete) over a BaseDao<T> from conditions, orderings, a limit and
// an offset, and runs it. Every value is a bound parameter. Field, select and ordering
// texts are SQL written by the program itself (column names, "date(createAt)",
// "sum(count) count"); outside text never goes into them. The operator is one of
// "=", "!=", ">=", "<" and ">"; any other makes the statement fail.
template <typename T>
class QueryBuilder
{
public:
    explicit QueryBuilder(BaseDao<T>* dao)
        : dao(dao)
    {
    }

    QueryBuilder& select(const QString& expression)
    {
        selects << expression;
        return *this;
    }
    QueryBuilder& select(const QStringList& expressions)
    {
        selects << expressions;
        return *this;
    }
    QueryBuilder& where(const QString& field, const QString& op, const QVariant& value)
    {
        static const QStringList comparisons = {QStringLiteral("="), QStringLiteral("!="), QStringLiteral(">="),
                                                QStringLiteral("<"), QStringLiteral(">")};
        if (!comparisons.contains(op)) {
            fault = QStringLiteral("QueryBuilder: unsupported comparison \"%1\"").arg(op);
        }
        wheres << field + op + QStringLiteral("?");
        values << value;
        return *this;
    }
    QueryBuilder& eq(const QString& field, const QVariant& value) { return where(field, QStringLiteral("="), value); }
    QueryBuilder& ne(const QString& field, const QVariant& value) { return where(field, QStringLiteral("!="), value); }
    QueryBuilder& ge(const QString& field, const QVariant& value) { return where(field, QStringLiteral(">="), value); }
    QueryBuilder& lt(const QString& field, const QVariant& value) { return where(field, QStringLiteral("<"), value); }
    QueryBuilder& gt(const QString& field, const QVariant& value) { return where(field, QStringLiteral(">"), value); }
    QueryBuilder& orderByAsc(const QString& column) { return orderBy({column}, QStringLiteral(" ASC")); }
    QueryBuilder& orderByAsc(const QStringList& columns) { return orderBy(columns, QStringLiteral(" ASC")); }
    QueryBuilder& orderByDesc(const QString& column) { return orderBy({column}, QStringLiteral(" DESC")); }
    QueryBuilder& orderByDesc(const QStringList& columns) { return orderBy(columns, QStringLiteral(" DESC")); }
    QueryBuilder& limit(qint64 rows)
    {
        limitValue = rows;
        return *this;
    }
    QueryBuilder& offset(qint64 rows)
    {
        offsetValue = rows;
        return *this;
    }

    // Runs the select; throws QString on failure.
    QSqlQuery doQuery()
    {
        QString sql = QStringLiteral("select ");
        if (countOnly) {
            sql += QStringLiteral("count(1)");
        } else {
            sql += selects.isEmpty() ? QStringLiteral("*") : selects.join(QLatin1Char(','));
        }
        sql += QStringLiteral(" from ") + dao->getTable() + whereClause();
        if (!orders.isEmpty()) {
            sql += QStringLiteral(" order by ") + orders.join(QLatin1Char(','));
        }
        if (limitValue.isValid()) {
            sql += QStringLiteral(" limit ") + QString::number(limitValue.toLongLong());
        }
        if (offsetValue.isValid()) {
            sql += QStringLiteral(" offset ") + QString::number(offsetValue.toLongLong());
        }
        return run(sql);
    }
    // Every row; empty on failure (logged).
    QList<QSharedPointer<T>> list()
    {
        countOnly = false;
        QList<QSharedPointer<T>> records;
        try {
            QSqlQuery query = doQuery();
            records = dao->fromQuery(query);
        } catch (const QString& reason) {
            qCritical() << "QueryBuilder::list:" << reason;
        }
        return records;
    }
    // The first row (limited to one row first when limitOne); null when there is none or
    // on failure (logged).
    QSharedPointer<T> one(const bool& limitOne)
    {
        countOnly = false;
        if (limitOne) {
            limit(1);
        }
        try {
            QSqlQuery query = doQuery();
            if (query.next()) {
                return dao->fromRecord(query.record());
            }
        } catch (const QString& reason) {
            qCritical() << "QueryBuilder::one:" << reason;
        }
        return QSharedPointer<T>();
    }
    // The number of matching rows; 0 on failure (logged). The builder stays counting
    // until list() or one().
    qint64 count()
    {
        countOnly = true;
        try {
            QSqlQuery query = doQuery();
            if (query.next()) {
                return query.value(0).toLongLong();
            }
        } catch (const QString& reason) {
            qCritical() << "QueryBuilder::count:" << reason;
        }
        return 0;
    }
    // Deletes the matching rows; throws QString on failure.
    void doDelete() { run(QStringLiteral("delete from ") + dao->getTable() + whereClause()); }

private:
    QueryBuilder& orderBy(const QStringList& columns, const QString& direction)
    {
        for (const QString& column : columns) {
            orders << column + direction;
        }
        return *this;
    }
    QString whereClause() const
    {
        return wheres.isEmpty() ? QString() : QStringLiteral(" where ") + wheres.join(QStringLiteral(" and "));
    }
    QSqlQuery run(const QString& sql)
    {
        qDebug() << "QueryBuilder::doQuery:" << sql << "<<" << values;
        if (!fault.isEmpty()) {
            throw fault;
        }
        return dao->execSql(sql, values);
    }

    BaseDao<T>* dao;
    QStringList selects;
    QStringList orders;
    QStringList wheres;
    QVariantList values;
    QVariant limitValue;
    QVariant offsetValue;
    bool countOnly = false;
    QString fault; // set by a condition with an operator outside the five
};
