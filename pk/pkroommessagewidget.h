#pragma once

#include "shell/gvwindow.h"

#include <QList>
#include <QPoint>
#include <QRect>

class PkRoomUserListDelegate;
class PkSession;
class PkRoomUserListModel;
class QLabel;
class QListView;
class SvgLabel;
class SvgToolButton;

// "拼字信息": the small frameless window that floats above the others while the user is in
// a PK room, a view of the PK session's room: number, kind, target, member count, state,
// the minutes the contest has run (while it runs), the device and lock icons, and the
// members (ordered by typed count during the contest, without hover buttons). The arrow
// button counts the other members' chat lines since it was last pressed in a red point;
// pressing it clears the count and asks for the chat window (chatWindowWanted).
//
// Every change of the room or its members shows it again. The window opens at the right
// edge of the primary screen, vertically centred, or where it was when it last closed on
// screen (group "PkRoomMessageWidget", key "windowGeometry"; a window closed before its
// first show keeps nothing, and a kept place at the point 0, 0, where a window never placed
// stands, is not taken); it is always kept fully on some screen, also when its texts change
// its size (at the right edge of a screen it keeps to that edge), and can be dragged
// anywhere on itself. Closing it only hides it. The connection
// panel creates it without parent and deletes it when the room is left. GUI thread only.
class PkRoomMessageWidget : public GvWindow
{
    Q_OBJECT
public:
    explicit PkRoomMessageWidget(PkSession* session, QWidget* parent = nullptr);

    void updateMessage();
    void updateStartedTimeText();
    // Where a window of this size at p is fully on the screens (their available areas, in
    // the order of QGuiApplication::screens()): p itself when its top-left and bottom-right
    // corners each lie on some screen; otherwise p moved inside the last screen the window
    // touches (the first screen when it touches none), but never left of or above 0.
    static QPoint moveToAllVisible(const QPoint& p, const QSize& size, const QList<QRect>& screens);
    QPoint moveToAllVisible(const QPoint& p) const;

    int unreadChatCount() const { return unreadCount; }

signals:
    void chatWindowWanted();

protected:
    void init() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupUi();
    void openChatWindow();

    QLabel* roomNoLabel = nullptr;
    QLabel* roomTypeLabel = nullptr;
    QLabel* roomTargetLabel = nullptr;
    QLabel* userCountLabel = nullptr;
    QLabel* roomStatusLabel = nullptr;
    QLabel* roomTimeLabel = nullptr;
    SvgLabel* computerLabel = nullptr;
    SvgLabel* phoneLabel = nullptr;
    SvgLabel* lockLabel = nullptr;
    SvgToolButton* openPkRoomWindowButton = nullptr;
    QListView* userListView = nullptr;

    PkSession* session;
    bool isDragging = false;
    QPoint pressGlobalPos;
    QPoint pressWindowPos;
    int unreadCount = 0;
    int startedTimerId = -1;
    PkRoomUserListModel* userListModel = nullptr;
    PkRoomUserListDelegate* userListDelegate = nullptr;
};
