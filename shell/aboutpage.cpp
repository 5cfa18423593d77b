#include "shell/aboutpage.h"

#include "core/constants.h"
#include "core/utils.h"
#include "service/cloudutil.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Works on a copy of base, so family and weight stay as they are. The underline is set either way:
// an underlined base loses it unless the caller asks for it.
QFont pointFont(const QFont& base, int points, bool underline = false)
{
    QFont font = base;
    font.setPointSize(points);
    font.setUnderline(underline);
    return font;
}

} // namespace

AboutPage::AboutPage(QWidget* parent)
    : InitWidget(parent)
{
    // The widget pointers have no initial values; setupUi() sets them all before init() can use
    // them.
    setupUi();
}

void AboutPage::setupUi()
{
    setObjectName(QStringLiteral("AboutPage"));
    resize(393, 260);
    // Set before any child is made, as the fonts of the labels and links below are derived from
    // font().
    setFont(pointFont(font(), 8));

    auto* aboutLayout = new QVBoxLayout(this);
    aboutLayout->setObjectName(QStringLiteral("aboutLayout"));
    aboutLayout->setSpacing(6);
    aboutLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("iconLabel"));
    iconLabel->setFixedSize(40, 40);
    iconLabel->setPixmap(QPixmap(QStringLiteral(":/ico.ico")));
    // Fits the image to the label's fixed 40 by 40 square, whatever its own size.
    iconLabel->setScaledContents(true);
    aboutLayout->addWidget(iconLabel, 0, Qt::AlignHCenter);

    // Every widget gets its font itself: a font only inherited from the page gives way
    // to the application's once a style sheet above the window polishes it.
    const QFont small = font();
    // Adds the label to the layout at once and returns it for callers that change its font or text
    // later.
    const auto centredLabel = [this, aboutLayout, small](const char* name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(small);
        label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        aboutLayout->addWidget(label);
        return label;
    };
    QLabel* appNameLabel = centredLabel("appNameLabel", QStringLiteral("Gavro写作"));
    appNameLabel->setFont(pointFont(font(), 12));
    // Both version labels stay empty until init() sets their texts.
    appVersionLabel = centredLabel("appVersionLabel", QString());
    appVersionCodeLabel = centredLabel("appVersionCodeLabel", QString());

    checkUpdateButton = new QPushButton(QStringLiteral("检查更新"), this);
    checkUpdateButton->setObjectName(QStringLiteral("checkUpdateButton"));
    checkUpdateButton->setFont(small);
    checkUpdateButton->setFixedSize(80, 26);
    aboutLayout->addWidget(checkUpdateButton, 0, Qt::AlignHCenter);

    QLabel* basedOn = centredLabel("appVersionCodeLabel_2", QStringLiteral("This software is based on Qt6."));
    // Disabling a label only dims its text here; noticeLabel gets its look the same way.
    basedOn->setEnabled(false);
    aboutLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The spacers at the top and at the current end share the free height 1 to 2: with 150 px left
    // for them, 50 go above the content and 100 below. The last index is the second spacer only
    // because buttonWidget isn't added yet, so this has to stay ahead of that.
    aboutLayout->setStretch(0, 1);
    aboutLayout->setStretch(aboutLayout->count() - 1, 2);

    auto* buttonWidget = new QWidget(this);
    buttonWidget->setObjectName(QStringLiteral("buttonWidget"));
    auto* buttonLayout = new QHBoxLayout(buttonWidget);
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    buttonLayout->setSpacing(0);
    noticeLabel = new QLabel(buttonWidget);
    noticeLabel->setObjectName(QStringLiteral("noticeLabel"));
    noticeLabel->setFont(small);
    noticeLabel->setEnabled(false);
    // The stretch gives the notice all the spare width, which pushes the links to the right edge.
    buttonLayout->addWidget(noticeLabel, 1);
    const auto linkButton = [this, buttonWidget, buttonLayout](const char* name, const QString& text) {
        auto* button = new QPushButton(text, buttonWidget);
        button->setObjectName(QString::fromLatin1(name));
        button->setFont(pointFont(font(), 8, true));
        button->setCursor(Qt::PointingHandCursor);
        buttonLayout->addWidget(button);
        return button;
    };
    feedbackButton = linkButton("feedbackButton", QStringLiteral("意见反馈"));
    userProtocolButton = linkButton("userProtocolButton", QStringLiteral("用户协议"));
    privacyPolicyButton = linkButton("privacyPolicyButton", QStringLiteral("隐私政策"));
    joinQQGroupButton = linkButton("joinQQGroupButton", QStringLiteral("加入QQ群"));
    aboutLayout->addWidget(buttonWidget);
}

// Must run only once per page: connections to lambdas are never merged, so a second run would make
// each click act twice.
void AboutPage::init()
{
    appVersionLabel->setText(QStringLiteral("V") + CloudUtil::AppVersion);
    appVersionCodeLabel->setText(QStringLiteral("版本号 %1").arg(CloudUtil::AppVersionCode));
    noticeLabel->setText(QStringLiteral("© Gavro写作 版权所有"));
    connect(checkUpdateButton, &QPushButton::clicked, this, [this] { Utils::checkNewVersion(this, true); });
    // Pairs each link button with its address; the addresses are read once, here, and not at the
    // click.
    const QList<QPair<QPushButton*, QString>> links = {
        {feedbackButton, Constants::STRING_FEED_BACK_URL()},
        {userProtocolButton, Constants::STRING_USER_PROTOCOL_URL()},
        {privacyPolicyButton, Constants::STRING_PRIVACY_POLICY()},
        {joinQQGroupButton, Constants::STRING_JOIN_QQ_GROUP()},
    };
    for (const auto& [button, address] : links) {
        // The lambda needs its own copy of the address, since links is gone when init() returns
        // and the click comes later.
        connect(button, &QPushButton::clicked, this, [address = address] { QDesktopServices::openUrl(QUrl(address)); });
    }
}
