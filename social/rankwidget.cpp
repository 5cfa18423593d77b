#include "social/rankwidget.h"

#include "core/constants.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"
#include "social/rankitem.h"
#include "widgets/svgtoolbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

RankWidget::RankWidget(QWidget* parent)
    : InitWidget(parent)
{
    setupUi();
}

RankWidget::~RankWidget() = default;

void RankWidget::setupUi()
{
    setObjectName(QStringLiteral("RankWidget"));
    resize(295, 426);

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    auto* titleLayout = new QHBoxLayout();
    titleLayout->setObjectName(QStringLiteral("titleLayout"));
    titleLayout->setContentsMargins(10, 10, 10, 10);
    titleLabel = new QLabel(QStringLiteral("今日排行"), this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLayout->addWidget(titleLabel);
    refreshButton = new SvgToolButton(this);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setFixedSize(22, 22);
    refreshButton->setSvgFile(QStringLiteral(":/res/svg/ic_refresh.svg"));
    titleLayout->addWidget(refreshButton);
    verticalLayout->addLayout(titleLayout);

    rankListWidget = new QListWidget(this);
    rankListWidget->setObjectName(QStringLiteral("rankListWidget"));
    verticalLayout->addWidget(rankListWidget);
    myPositionLabel = new QLabel(QStringLiteral("我的位置"), this);
    myPositionLabel->setObjectName(QStringLiteral("myPositionLabel"));
    verticalLayout->addWidget(myPositionLabel);
    currentUserItem = new RankItem(this);
    currentUserItem->setObjectName(QStringLiteral("currentUserItem"));
    currentUserItem->setFixedHeight(40);
    verticalLayout->addWidget(currentUserItem);
}

void RankWidget::setType(Type value)
{
    type = value;
}

qint64 RankWidget::countOf(const User& user) const
{
    switch (type) {
    case DayCount:
        return user.dayCount();
    case AllCount:
        return user.allCount();
    default:
        return Constants::getLevel(user.experience());
    }
}

QString RankWidget::countFormat() const
{
    return type == Experience ? QStringLiteral("LV %1") : QStringLiteral("%1 字");
}

void RankWidget::init()
{
    const QStringList titles{QStringLiteral("今日字数排行"), QStringLiteral("总字数排行"), QStringLiteral("等级排行")};
    titleLabel->setText(titles.value(type));
    setOwnPlace(0, countOf(CloudUtil::getLoginUser()));
    connect(refreshButton, &SvgToolButton::clicked, this, &RankWidget::loadList);
    loadList();
}

void RankWidget::setOwnPlace(int place, qint64 count)
{
    currentUserItem->setData(CloudUtil::getUserId(), place, count, countFormat());
}

void RankWidget::loadList()
{
    refreshButton->setEnabled(false);
    const QPointer<LoadingDialog> loading = LoadingDialog::showLoading(this, QStringLiteral("加载中..."));
    const QPointer<RankWidget> self(this);
    Utils::getRankList(type, [self, loading](const QList<User>& users, bool ok, const QString& message) {
        if (loading) {
            loading->close();
        }
        if (!self) {
            return;
        }
        if (ok) {
            self->setRankList(users);
            // The reply has filled the profile cache the own row draws from.
            self->currentUserItem->showData();
        } else {
            ToastDialog::error(self, QStringLiteral("获取列表失败，") + message);
        }
        self->refreshButton->setEnabled(true);
    });
    Utils::getUserRank(type, [self](const QJsonValue& data, bool ok, const QString&) {
        if (!self || !ok) {
            return;
        }
        const QJsonObject own = data.toObject();
        const int place = own.value(QStringLiteral("rankNum")).toInt();
        const qint64 count = own.value(QStringLiteral("rankCount")).toInt();
        self->setOwnPlace(place, self->type == Experience ? Constants::getLevel(count) : count);
    });
}

void RankWidget::setRankList(const QList<User>& users)
{
    rankListWidget->clear();
    // The items first, then their widgets: a view lays out every item widget again on
    // each inserted item.
    for (qsizetype i = 0; i < users.size(); ++i) {
        (new QListWidgetItem(rankListWidget))->setSizeHint(QSize(100, 40));
    }
    for (int row = 0; row < users.size(); ++row) {
        const User& user = users.at(row);
        auto* item = new RankItem(rankListWidget);
        item->setData(user.id(), row + 1, countOf(user), countFormat());
        rankListWidget->setItemWidget(rankListWidget->item(row), item);
    }
}
