#pragma once

#include "shell/gvwindow.h"

#include <QList>
#include <QPoint>
#include <QRect>

class PkRoomUserListDelegate;
class PkRoomUserListModel;
class QLabel;
class QListView;
class SvgLabel;
class SvgToolButton;

// "拼字信息": the small frameless window that floats above the others while the user is in
// a PK room. It shows the stored room (PkUtil::pkRoom): number, kind, target, member count,
// state, the minutes the contest has run (while it runs), the device and lock icons, and
// the members (ordered by typed count during the contest, without hover buttons). The
// arrow button counts the room chat lines since it was last pressed in a red point;
// pressing it clears the count and posts EVENT_PK_OPEN_CHAT_WINDOW.
//
// Every room event (23 to 33) shows the stored room again: the connection panel, which
// receives them first, has already changed it. The window opens at the right edge of the
// primary screen, vertically centred, or where it was when it last closed (group
// "PkRoomMessageWidget", key "windowGeometry"); it is always kept fully on some screen and
// can be dragged anywhere on itself. Closing it only hides it. The connection panel
// creates it without parent and deletes it when the room is left. GUI thread only.
class PkRoomMessageWidget : public GvWindow
{
    Q_OBJECT
public:
    explicit PkRoomMessageWidget(QWidget* parent = nullptr);
    ~PkRoomMessageWidget() override;

    void updateMessage();
    void updateStartedTimeText();
    // Where a window of this size at p is fully on the screens (their available areas, in
    // the order of QGuiApplication::screens()): p itself when its top-left and bottom-right
    // corners each lie on some screen; otherwise p moved inside the last screen the window
    // touches (the first screen when it touches none), but never left of or above 0.
    static QPoint moveToAllVisible(const QPoint& p, const QSize& size, const QList<QRect>& screens);
    QPoint moveToAllVisible(const QPoint& p) const;

    int unreadChatCount() const { return unreadCount; }

public slots:
    void onEventBus(int event, void* msg);

protected:
    void init() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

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

    bool isDragging = false;
    QPoint pressGlobalPos;
    QPoint pressWindowPos;
    int unreadCount = 0;
    int startedTimerId = -1;
    PkRoomUserListModel* userListModel = nullptr;
    PkRoomUserListDelegate* userListDelegate = nullptr;
};
