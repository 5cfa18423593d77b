#pragma once

#include <QString>

// Settings keys and texts the bookshelf's files share.
namespace BookShelfTexts {

inline const QString SETTINGS_GROUP = QStringLiteral("BookListView");
inline const QString SELECT_GROUP_KEY = QStringLiteral("selectBookGroup");
inline const QString SORT_TYPE_KEY = QStringLiteral("sortType");
inline const QString DEFAULT_GROUP_NAME = QStringLiteral("默认");

// The button and menu title of a group: "默认" for the default group.
inline QString groupTitle(const QString& name)
{
    return name.isEmpty() ? DEFAULT_GROUP_NAME : name;
}

} // namespace BookShelfTexts
