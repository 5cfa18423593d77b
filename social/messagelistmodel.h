#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSharedPointer>

class OneChat;
class QDate;
class QDateTime;
class UserLooks;

// The conversations of the messages page as rows of a list view. The list belongs to the
// page, which changes it in place and then announces the change: insertRows only
// announces rows the page has already put into the list, removeRows erases them from the
// list itself, setItems replaces the whole list (a reset). The model never copies the
// list and must not outlive it.
//
// Role Qt::UserRole gives the row's QSharedPointer<OneChat>; the roles below give what the
// delegate paints. The peers' looks are read when rows are set or announced and again
// when a peer's profile or head image arrives (dataChanged): a name first learnt from the
// profile cache is stored into the conversation then. A row outside the list gives an
// invalid value. GUI thread only.
class MessageListModel : public QAbstractListModel
{
public:
    enum Role {
        ChatRole = Qt::UserRole,
        PeerRole = Qt::UserRole + 1, // qint64; 0 for the system notices
        TimeRole,                    // QString: timeText of the last message's time
        LastContentRole,             // QString
        NotReadRole,                 // qlonglong
        // UserLookRole::Name (the conversation's name, else the cached one, else the peer
        // id), UserLookRole::Head and UserLookRole::VipGrade (both empty for peer 0).
    };

    MessageListModel(QList<QSharedPointer<OneChat>>& items, QObject* parent);
    ~MessageListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Announces count rows the caller has inserted at row; always true.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Erases count conversations from row on; false for a range outside the list.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    void setItems(const QList<QSharedPointer<OneChat>>& list);
    QList<QSharedPointer<OneChat>>* getItems() const;

    // "HH:mm" for a time of today, "昨天" for yesterday, else the date "yyyy-MM-dd".
    static QString timeText(const QDateTime& time, const QDate& today);

private:
    // Reads the peer's look of each row from..to, learning the name of a conversation that has none.
    void fillLooks(int from, int to);

    QList<QSharedPointer<OneChat>>* items;
    UserLooks* looks;
};
