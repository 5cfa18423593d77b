#pragma once
// Helpers of the panel and book details tests: the signed-in user, host windows with the
// program's sheets, modal windows driven as they come up, and book messages as stored.

#include "books/onebook.h"
#include "service/cloudutil.h"
#include "tests/shell/shelltest.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSqlQuery>

namespace PanelTest {

// Signs the user in locally (no service): a member when member is set.
inline void signIn(qint64 userId, bool member, const QString& token = QStringLiteral("local-token"))
{
    const qint64 end = QDateTime::currentMSecsSinceEpoch() + (member ? 1 : -1) * 86400000LL;
    CloudUtil::setToken(token, QJsonObject{{"id", userId}, {"vipOverDate", end}});
}

using ShellTest::newHost;
using ShellTest::useFixedFont;
using ShellTest::whenModal;

// The book message as the file holds it (not the book's cache); invalid when not stored.
inline QVariant storedMsg(OneBook& book, const QString& key)
{
    QSqlQuery query =
        book.getMaster().execSql(QStringLiteral("select value from GvBookMsg where name=?"), {QVariant(key)});
    return query.next() ? query.value(0) : QVariant();
}

} // namespace PanelTest
