#pragma once

#include "widgets/initwidget.h"

#include <QPointer>

class LoadingDialog;
class QLabel;
class QListWidget;
class RankingList;
class RankItem;
class SvgToolButton;
class User;

// One ranking list of the home page's rankings: a title, a refresh button, the ranked
// users as RankItem rows and, under "我的位置", the signed-in user's own row; a view of
// a RankingList.
//
// On the first show the own row shows the stored user's count with the place "--", and
// the list loads: the list request (refresh button disabled and "加载中..." shown until
// its reply; a failure toasts "获取列表失败，<message>" and keeps the old rows) and,
// independently, the own place (a failure changes nothing). A list reply also draws the
// own row again, whose user it may just have cached. Each refresh click loads again.
// Replies that find the list gone are dropped. GUI thread only.
class RankWidget : public InitWidget
{
    Q_OBJECT
public:
    // The list's ranking: words today, words in total, level (by experience).
    enum Type { DayCount = 0, AllCount = 1, Experience = 2 };

    explicit RankWidget(QWidget* parent);
    ~RankWidget() override;

    void setType(Type type);
    void loadList();
    // Replaces the rows by the users in place order.
    void setRankList(const QList<User>& users);

protected:
    void init() override;

private:
    void setupUi();
    void setOwnPlace(int place, qint64 count);
    // The list request's reply came: the loading ends.
    void listAnswered();

    QLabel* titleLabel = nullptr;
    SvgToolButton* refreshButton = nullptr;
    QListWidget* rankListWidget = nullptr;
    QLabel* myPositionLabel = nullptr;
    RankItem* currentUserItem = nullptr;
    RankingList* ranking = nullptr;
    QPointer<LoadingDialog> loading;
};
