#pragma once

#include "shell/toastdialog.h"

#include <QString>

// Settings keys, texts and toast placing the bookshelf's files share.
namespace BookShelfTexts {

inline const QString SETTINGS_GROUP = QStringLiteral("BookListView");
inline const QString SELECT_GROUP_KEY = QStringLiteral("selectBookGroup");
inline const QString SORT_TYPE_KEY = QStringLiteral("sortType");
inline const QString DEFAULT_GROUP_NAME = QStringLiteral("默认");
inline constexpr ToastDialog::Layout TOP_CENTRE = ToastDialog::Layout(ToastDialog::Top | ToastDialog::HCenter);

// The button and menu title of a group: "默认" for the default group.
inline QString groupTitle(const QString& name)
{
    return name.isEmpty() ? DEFAULT_GROUP_NAME : name;
}

} // namespace BookShelfTexts
