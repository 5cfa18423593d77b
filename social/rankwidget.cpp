/*
 * Shows one ranking and the user's own row, and reloads them on request. init() fills the title
 * and the own row, connects the RankingList signals and starts the first load. loadList() disables
 * the refresh button and shows the loading note; the list reply, good or bad, ends both through
 * listAnswered(). The own place arrives by its own signal and has no part in ending the loading.
 */
#include "social/rankwidget.h"

#include "service/cloudutil.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"
#include "social/rankinglist.h"
#include "social/rankitem.h"
#include "widgets/svgtoolbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

RankWidget::RankWidget(QWidget* parent)
    : InitWidget(parent)
    , ranking(new RankingList(DayCount, this))
{
    setupUi();
}

RankWidget::~RankWidget()
{
    // Its shade lies over the window: it would outlive the list.
    if (loading) {
        loading->close();
    }
}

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
    // Belongs before the first show: the title is set only in init(), and a new type alone starts
    // no load.
    ranking->setType(value);
}

void RankWidget::init()
{
    const QStringList titles{QStringLiteral("今日字数排行"), QStringLiteral("总字数排行"), QStringLiteral("等级排行")};
    titleLabel->setText(titles.value(ranking->type()));
    // Place 0 shows as "--" until the service answers; the count comes from the stored login user.
    setOwnPlace(0, ranking->countOf(CloudUtil::getLoginUser()));
    // Connected before loadList() below, so that no reply can come without a receiver.
    connect(ranking, &RankingList::listLoaded, this, [this](const QList<User>& users) {
        setRankList(users);
        // The reply has filled the profile cache the own row draws from.
        currentUserItem->showData();
        listAnswered();
    });
    connect(ranking, &RankingList::listFailed, this, [this](const QString& message) {
        // The old rows stay, and the button is enabled again for another try.
        ToastDialog::error(this, QStringLiteral("获取列表失败，") + message);
        listAnswered();
    });
    connect(ranking, &RankingList::ownPlaceLoaded, this, &RankWidget::setOwnPlace);
    connect(refreshButton, &SvgToolButton::clicked, this, &RankWidget::loadList);
    loadList();
}

void RankWidget::setOwnPlace(int place, qint64 count)
{
    // The id is read at each call, so the row follows whoever is signed in at that moment.
    currentUserItem->setData(CloudUtil::getUserId(), place, count, ranking->countFormat());
}

void RankWidget::loadList()
{
    // Stops further clicks until the list reply; direct calls of loadList() still go through.
    refreshButton->setEnabled(false);
    // One note for the loads on their way, closed by the first list reply.
    if (!loading) {
        loading = LoadingDialog::showLoading(this, QStringLiteral("加载中..."));
    }
    ranking->load();
}

void RankWidget::listAnswered()
{
    // The guarded pointer is null when the note has already been deleted, and also for a second
    // reply after the first one closed it.
    if (loading) {
        loading->close();
    }
    refreshButton->setEnabled(true);
}

void RankWidget::setRankList(const QList<User>& users)
{
    // Removes the old items together with their row widgets.
    rankListWidget->clear();
    // The items first, then their widgets: a view lays out every item widget again on
    // each inserted item.
    for (qsizetype i = 0; i < users.size(); ++i) {
        (new QListWidgetItem(rankListWidget))->setSizeHint(QSize(100, 40));
    }
    // The format depends only on the ranking, so one string serves all rows.
    const QString format = ranking->countFormat();
    for (int row = 0; row < users.size(); ++row) {
        const User& user = users.at(row);
        auto* item = new RankItem(rankListWidget);
        // Places follow from the order of the list: row 0 is place 1.
        item->setData(user.id(), row + 1, ranking->countOf(user), format);
        // The list widget takes ownership of the row widget here.
        rankListWidget->setItemWidget(rankListWidget->item(row), item);
    }
}
