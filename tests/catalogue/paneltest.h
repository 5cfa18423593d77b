#pragma once
// Helpers of the panel and book details tests: the signed-in user, host windows with the
// program's sheets, modal windows driven as they come up, book messages as stored, and the
// panel's parts and load.

#include "books/onebook.h"
#include "service/cloudutil.h"
#include "shell/loadingdialog.h"
#include "tests/shell/shelltest.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QListView>
#include <QMenu>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <functional>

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

// The panel's child of that type and object name.
template <typename T>
T* part(QWidget* panel, const char* name)
{
    return panel->findChild<T*>(QString::fromLatin1(name));
}

inline QListView* view(QWidget* panel, const char* name)
{
    return part<QListView>(panel, name);
}

// The loading and progress notes on screen over the window (not over dialogs it holds).
inline int notesShown(QWidget* window)
{
    int shown = 0;
    for (LoadingDialog* note : window->findChildren<LoadingDialog*>()) {
        shown += note->isVisible() && note->window() == window ? 1 : 0;
    }
    return shown;
}

// Done when the panel's load has built its lists and closed its note.
inline bool loaded(QWidget* panel)
{
    return QTest::qWaitFor([panel] {
        return view(panel, "chapterListView")->model() && view(panel, "outlineListView")->model()
               && notesShown(panel->window()) == 0;
    });
}

// Runs action on the widget find gives once it gives a visible one, polling the event loop.
inline void whenShown(QObject* context, const std::function<QWidget*()>& find,
                      const std::function<void(QWidget*)>& action)
{
    QTimer::singleShot(0, context, [context, find, action] {
        QWidget* widget = find();
        if (widget && widget->isVisible()) {
            action(widget);
        } else {
            whenShown(context, find, action);
        }
    });
}

// The popup menu on screen, if any.
inline QMenu* popup()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

} // namespace PanelTest
