#pragma once

#include "service/pkrecords.h"
#include "widgets/initwidget.h"

#include <QList>
#include <QPointer>

class EmptyDialog;
class PkConnectionWidget;
class PkRoomListDelegate;
class PkRoomListModel;
class QLabel;
class QListView;
class SvgToolButton;
class TicketAndKeyWidget;

// The PK page of the home page ("开房拼字"): the open rooms the service lists, page by page
// as the list is scrolled to its end (four rooms per 100 pixels of the primary screen's
// height, at most one request at a time), and the ways into a room: a click on a waiting
// room's tile, a room number typed in a prompt, an invitation from a chat
// (EVENT_PK_JOIN_ROOM). Locked rooms ask for their password, again after a wrong one.
// A successful join posts EVENT_PK_ENTER_ROOM; the connection panel on the right takes it
// from there. The page never changes the room state: it only refuses a second join while
// the user is in a room. The tile of the room joined shows the room of the join's reply,
// then follows the room events (members, start, end) as the panel applied them.
// "创建房间" opens the room creation dialog. Replies reach the page only while it lives.
// GUI thread only.
class PkRoomWidget : public InitWidget
{
    Q_OBJECT
public:
    explicit PkRoomWidget(QWidget* parent = nullptr);
    ~PkRoomWidget() override;

    void setQSS();
    // Requests the next page of rooms (offset: the rooms listed) unless one is on its way.
    void loadPkRoomList();
    // Applies a reply of the room list: the owners into the profile cache, the rooms
    // appended; the empty state when the list is still empty.
    void applyPkRoomList(const QList<PkRoom>& rooms, bool ok, const QString& message);
    void onPkRoomItemClicked(const QModelIndex& index);
    // The join flow: the refusal in a room, the room number prompt for 0, the password
    // prompt when askPassword is set.
    void enterPkRoom(qint64 roomId, bool askPassword);
    // The join request itself.
    void enterPkRoom(qint64 roomId, const QString& password);
    // The tile of that room, when listed, shows it as given: the room the user joined,
    // and its changes as the room events tell them.
    void showRoom(const PkRoom& room);
    // Columns of 420 pixels (at least one) filling the list's width, 100 high.
    void resetListRect();
    // Rooms asked for per page: four per full 100 pixels of the screen height.
    static int pageSize(int screenHeight);

public slots:
    void onEventBus(int event, void* msg);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void init() override;

private:
    void setupUi();
    void refresh();
    void createRoom();

    QWidget* leftWidget;
    SvgToolButton* refreshButton;
    SvgToolButton* quickEnterButton;
    SvgToolButton* enterRoomButton;
    SvgToolButton* createRoomButton;
    QListView* roomListView;
    TicketAndKeyWidget* ticketAndKeyWidget;
    PkConnectionWidget* pkConnectionWidget;

    QList<PkRoom> rooms;
    PkRoomListModel* model = nullptr;
    PkRoomListDelegate* delegate = nullptr;
    QPointer<EmptyDialog> emptyDialog;
    bool loading = false;
};
