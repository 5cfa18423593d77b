/*
 * Draws one ranking row from the values given to setData() and the user's entry in the profile
 * cache. setData() keeps the values and draws at once only after the first show; before that,
 * init() does the drawing. showData() looks the cache entry up anew on each call, so calling it
 * again is enough to pick up a name or avatar cached later. A click on the avatar opens the
 * profile dialog.
 */
#include "social/rankitem.h"

#include "core/utils.h"
#include "social/userdetaildialog.h"
#include "social/viplook.h"
#include "store/cache/cachemanager.h"
#include "widgets/roundimageview.h"
#include "widgets/svglabel.h"

#include <QHBoxLayout>
#include <QLabel>

RankItem::RankItem(QWidget* parent)
    : InitWidget(parent)
{
    setupUi();
    // Starts without the membership look; showData() sets the real one.
    VipLook::apply(vipLabel, userName, false, false);
    connect(userImgView, &RoundImageView::onClick, this, &RankItem::showUserDetail);
}

RankItem::~RankItem() = default;

void RankItem::setupUi()
{
    setObjectName(QStringLiteral("RankItem"));
    resize(300, 40);

    auto* horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(-1, 6, -1, 6);
    // The texts set here are placeholders, replaced by showData().
    rankNumLabel = new QLabel(QStringLiteral("38"), this);
    rankNumLabel->setObjectName(QStringLiteral("rankNumLabel"));
    rankNumLabel->setFixedSize(20, 20);
    rankNumLabel->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(rankNumLabel);
    userImgView = new RoundImageView(this);
    userImgView->setObjectName(QStringLiteral("userImgView"));
    userImgView->setFixedSize(28, 28);
    userImgView->setCursor(Qt::PointingHandCursor);
    horizontalLayout->addWidget(userImgView);
    userName = new SvgLabel(this);
    userName->setObjectName(QStringLiteral("userName"));
    userName->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Other users' names: never read as markup.
    userName->setTextFormat(Qt::PlainText);
    userName->setText(QStringLiteral("用户名称"));
    horizontalLayout->addWidget(userName);
    vipLabel = new QLabel(QStringLiteral("SVIP"), this);
    vipLabel->setObjectName(QStringLiteral("vipLabel"));
    vipLabel->setMaximumHeight(14);
    vipLabel->setMargin(2);
    horizontalLayout->addWidget(vipLabel);
    countLabel = new QLabel(QStringLiteral("123 字"), this);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    countLabel->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    // The stretch gives the count the spare width, which puts it at the row's right edge while the
    // name stays beside the avatar.
    horizontalLayout->addWidget(countLabel, 1);
}

void RankItem::setData(qint64 id, int place, qint64 value, const QString& format)
{
    userId = id;
    rankNum = place;
    count = value;
    countFormat = format;
    // Before the first show the values are only kept, since init() will draw them.
    if (getIsInit()) {
        showData();
    }
}

void RankItem::init()
{
    showData();
}

void RankItem::showData()
{
    rankNumLabel->setText(rankNum < 1 ? QStringLiteral("--") : QString::number(rankNum));
    // Null for a user not in the cache, so each use below has its own fallback.
    const UserDataCache* cached = CacheManager::getInstance()->getUserCache(userId);
    Utils::setImage(userImgView, cached ? cached->userImgUrl() : QString());
    userName->setText(cached ? cached->name() : QString());
    // With the format "LV %1" a count of 5 reads "LV 5".
    countLabel->setText(countFormat.arg(count));
    // A grade above 0 switches the membership look on, and 2 also sets its second flag; a user not
    // cached passes an invalid date.
    const int grade = Utils::vipColor(cached ? cached->vipOverDate() : QDateTime());
    VipLook::apply(vipLabel, userName, grade > 0, grade == 2);
}

void RankItem::showUserDetail()
{
    // An id of 0 is a row that has not been given a user yet.
    if (userId <= 0) {
        return;
    }
    // On the heap: a new list reply, or the window closing, may take the row (or the
    // dialog) away while the dialog runs.
    QWidget* top = window();
    runDialog(new UserDetailDialog(userId, userImgView->mapTo(top, QPoint(0, 0)), top));
}
