/*
 * Keeps two lists: the owner edits one through getDialogs(), while rowCount and data read only the
 * other. insertRows and removeRows copy the edited list over the served one between the begin and
 * end calls. setDialogs replaces both within a reset.
 */
#include "social/chatdialoglistmodel.h"

#include "store/chat/chatcontent.h"

ChatDialogListModel::ChatDialogListModel(qint64 viewerId, const QList<QSharedPointer<ChatContent>>& contents,
                                         bool showNames, QObject* parent)
    : QAbstractListModel(parent)
    , viewerId(viewerId)
    , dialogs(contents)
    , shown(contents)
    , showNames(showNames)
{
}

ChatDialogListModel::~ChatDialogListModel() = default;

int ChatDialogListModel::rowCount(const QModelIndex& parent) const
{
    // A list: valid parents have no rows.
    return parent.isValid() ? 0 : int(shown.size());
}

QVariant ChatDialogListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.column() != 0 || index.row() >= shown.size()) {
        return QVariant();
    }
    const QSharedPointer<ChatContent>& content = shown.at(index.row());
    switch (role) {
    case ContentRole:
        return QVariant::fromValue(content);
    case OwnRole:
        // A null content counts as not the viewer's.
        return content && content->userId() == viewerId;
    case ShowNamesRole:
        return showNames;
    default:
        return QVariant();
    }
}

bool ChatDialogListModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (count < 1) {
        return false;
    }
    beginInsertRows(parent, row, row + count - 1);
    // Takes over every pending edit, so each edit needs its own announcement before the next. With
    // 20 rows and 5 prepended, insertRows(0, 5) announces rows 0 to 4 and shown grows to 25.
    shown = dialogs;
    endInsertRows();
    return true;
}

bool ChatDialogListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (count < 1) {
        return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    // Still the old rows until here, as beginRemoveRows requires.
    shown = dialogs;
    endRemoveRows();
    return true;
}

Qt::ItemFlags ChatDialogListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

void ChatDialogListModel::setDialogs(const QList<QSharedPointer<ChatContent>>& contents)
{
    beginResetModel();
    dialogs = contents;
    shown = contents;
    endResetModel();
}

QList<QSharedPointer<ChatContent>>& ChatDialogListModel::getDialogs()
{
    // Writing through this reference detaches dialogs from the data it shares with shown, so the
    // served rows stay unchanged.
    return dialogs;
}
