#pragma once

#include "service/userrecords.h"
#include "social/followsandfanslistmodel.h"
#include "widgets/initwidget.h"

#include <QPoint>
#include <QPointer>

class FollowRelations;
class FollowsAndFansListDelegate;
class LoadingDialog;
class ProfileFigures;
class QLabel;
class QListView;
class QMenu;
class SvgToolButton;

// A list page of the login user's follows ("关注") or fans ("粉丝"), to be placed in the
// messages page: the count "共 %1 个", a refresh button and the list, fetched 50 entries at
// a time when the list is scrolled to its end. A view of a FollowRelations, which asks the
// service and stores what comes in the profile cache, and of the login user's
// ProfileFigures for the count.
//
// Double-click opens the conversation (EVENT_OPEN_CHAT); the context menu offers
// "发送消息", follow or unfollow, and "查看资料" (the profile dialog); on the fans page a fan
// not followed back has a follow button. A follow or unfollow disables the page until the
// service answers; its reply acts on the entry of that user wherever it is then, and posts
// EVENT_FOLLOWED or EVENT_UNFOLLOWED, by which both pages and the profile dialog keep in
// step, and the count is fetched again on each. A refresh empties the list and fetches
// from the start at once; a page still on its way from before the refresh is dropped.
// Failures show toasts on the page. GUI thread only.
class FollowAndFansWidget : public InitWidget
{
    Q_OBJECT
public:
    FollowAndFansWidget(FollowsAndFansListModel::Type type, QWidget* parent = nullptr);
    ~FollowAndFansWidget() override;

    void loadNext();
    void refresh();
    void refreshCount();
    void openChat(const QModelIndex& index);
    void openMenu(const QPoint& pos);
    void onButtonClick(const QModelIndex& index, int button);
    // The text of the menu's follow action for that entry on this page.
    QString followActionText(const Friend& entry) const;

    FollowsAndFansListModel* model() const { return listModel; }
    QListView* listView() const { return view; }
    QMenu* contextMenu() const { return menu; }
    FollowRelations* followRelations() const { return relations; }

public slots:
    void onEventBus(int event, void* data);

protected:
    void init() override;

private:
    void setupUi();
    bool isFans() const { return type == FollowsAndFansListModel::Fans; }
    void openUserDetail(const QModelIndex& index, const QPoint& pos);
    void closeListLoading();
    // The service answered a follow or unfollow: the page is usable again.
    void endFollowChange();
    void showFollowChange(const Friend& entry, bool following);

    FollowRelations* relations = nullptr;
    ProfileFigures* counts = nullptr;
    FollowsAndFansListModel* listModel = nullptr;
    FollowsAndFansListDelegate* delegate = nullptr;
    FollowsAndFansListModel::Type type;
    QPointer<LoadingDialog> listLoading;
    QPointer<LoadingDialog> followLoading;
    QMenu* menu = nullptr;
    // Where the menu was asked for, in the list view.
    QPoint menuPos;

    // The form.
    QLabel* titleLabel = nullptr;
    SvgToolButton* refreshButton = nullptr;
    QListView* view = nullptr;
};
