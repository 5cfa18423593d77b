#pragma once
// Helpers of the panel and book details tests: the signed-in user, host windows with the
// program's sheets, modal windows driven as they come up, and book messages as stored.

#include "books/onebook.h"
#include "core/utils.h"
#include "service/cloudutil.h"

#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace PanelTest {

// Signs the user in locally (no service): a member when member is set.
inline void signIn(qint64 userId, bool member, const QString& token = QStringLiteral("local-token"))
{
    const qint64 end = QDateTime::currentMSecsSinceEpoch() + (member ? 1 : -1) * 86400000LL;
    CloudUtil::setToken(token, QJsonObject{{"id", userId}, {"vipOverDate", end}});
}

inline void useFixedFont()
{
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
}

// A shown top-level window of that size carrying the main sheet.
inline QWidget* newHost(const QSize& size)
{
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("host"));
    Utils::SetWidgetStyleSheet(host, QStringLiteral(":/res/skin/main.qss"));
    host->resize(size);
    host->show();
    return host;
}

// Runs action on the modal window of type T as soon as it is up.
template <typename T>
void whenModal(QObject* context, const std::function<void(T*)>& action)
{
    QTimer::singleShot(0, context, [context, action] {
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            action(modal);
        } else {
            whenModal<T>(context, action);
        }
    });
}

// The book message as the file holds it (not the book's cache); invalid when not stored.
inline QVariant storedMsg(OneBook& book, const QString& key)
{
    QSqlQuery query =
        book.getMaster().execSql(QStringLiteral("select value from GvBookMsg where name=?"), {QVariant(key)});
    return query.next() ? query.value(0) : QVariant();
}

} // namespace PanelTest
