/*
 * Lays out three RankWidget lists in one row and gives each its ranking type. setupUi creates the
 * lists, so the constructor calls it before setType; until then the pointers are null. The style
 * sheet waits for init.
 */
#include "social/userrankwidget.h"

#include "core/utils.h"
#include "social/rankwidget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

UserRankWidget::UserRankWidget(QWidget* parent)
    : InitWidget(parent)
{
    setupUi();
    dayCountRankWidget->setType(RankWidget::DayCount);
    allCountRankWidget->setType(RankWidget::AllCount);
    expRankWidget->setType(RankWidget::Experience);
}

UserRankWidget::~UserRankWidget() = default;

void UserRankWidget::setupUi()
{
    setObjectName(QStringLiteral("UserRankWidget"));
    resize(859, 600);
    setWindowTitle(QStringLiteral("UserRankWidget"));

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(20, 20, 20, 20);
    auto* rankLayout = new QHBoxLayout();
    rankLayout->setObjectName(QStringLiteral("rankLayout"));
    rankLayout->setContentsMargins(10, 10, 10, 10);
    // Adds a list at the right end of the row and returns it for its member, so the order of the
    // calls below is the order on screen.
    const auto addList = [this, rankLayout](const char* name) {
        auto* list = new RankWidget(this);
        list->setObjectName(QString::fromLatin1(name));
        rankLayout->addWidget(list);
        return list;
    };
    dayCountRankWidget = addList("dayCountRankWidget");
    allCountRankWidget = addList("allCountRankWidget");
    expRankWidget = addList("expRankWidget");
    verticalLayout->addLayout(rankLayout, 1);
}

RankWidget* UserRankWidget::rankWidget(int type) const
{
    // The type is the index into this array: 0, 1 and 2 pick a list in screen order, while values
    // such as -1 or 3 give nullptr, which callers must expect.
    RankWidget* const lists[] = {dayCountRankWidget, allCountRankWidget, expRankWidget};
    return type >= 0 && type < 3 ? lists[type] : nullptr;
}

void UserRankWidget::init()
{
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/mainwindow/page/main/userrank.qss"));
}
