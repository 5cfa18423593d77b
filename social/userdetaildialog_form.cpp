// The profile dialog's form: object names are the style sheet's selectors.
#include "social/userdetaildialog.h"

#include "shell/titlebar.h"
#include "widgets/curvechartview.h"
#include "widgets/roundimageview.h"
#include "widgets/svglabel.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The parent owns the label; a layout merely places it. The label keeps Qt's automatic text
// format, which renders text that looks like HTML as rich text, so a caller that will show text
// written by users has to set Qt::PlainText itself, as is done for userSign and the form rows.
QLabel* newLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// A form whose value labels sit right-aligned and vertically centred.
QFormLayout* newForm(int verticalSpacing)
{
    // Has no parent yet: it belongs to nobody until the caller hands it to addLayout().
    auto* form = new QFormLayout();
    // Lets a value label take all the width beside its caption, so that its right-aligned text
    // ends at the page's edge.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setVerticalSpacing(verticalSpacing);
    return form;
}

// Returns the value label, so the caller can keep it in a member for setUserMsg() to fill. Until
// then the row reads "无", the same text an empty value gets later.
QLabel* addFormRow(QFormLayout* form, QWidget* parent, const QString& caption, const QString& name)
{
    QLabel* value = newLabel(parent, name, QStringLiteral("无"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The contact rows show what users typed, so markup in it must appear as plain characters.
    value->setTextFormat(Qt::PlainText);
    form->addRow(caption, value);
    return value;
}

// A column of the word counts: a greyed caption over its value, both centred.
QLabel* addCountColumn(QHBoxLayout* row, QWidget* parent, const QString& column, const QString& caption,
                       const QString& name, const QSize& minimum)
{
    // The column is a widget of its own, not a bare layout, so that it can carry an object name
    // and a minimum size. Both labels are its children.
    auto* widget = new QWidget(parent);
    widget->setObjectName(column);
    widget->setMinimumSize(minimum);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel* captionLabel = newLabel(widget, QString(), caption);
    // Disabled only to get the palette's greyed text colour; the label takes no input anyway.
    captionLabel->setEnabled(false);
    captionLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(captionLabel);
    // The 0 stays until a reply is written over it; for follows and fans it remains when their
    // request fails.
    QLabel* value = newLabel(widget, name, QStringLiteral("0"));
    value->setAlignment(Qt::AlignCenter);
    layout->addWidget(value);
    row->addWidget(widget);
    return value;
}

} // namespace

// Runs once, from the constructor, before any other method uses the widget members. Those pointers
// do not own anything: every widget gets a parent here and is deleted along with it.
void UserDetailDialog::setupUi()
{
    setObjectName(QStringLiteral("UserDetailDialog"));
    resize(300, 540);
    // Equal minimum and maximum fix the size, so whatever grows inside takes its room from the
    // other parts.
    setMinimumSize(300, 540);
    setMaximumSize(300, 540);
    setWindowTitle(QStringLiteral("用户资料"));

    auto* userDetailLayout = new QVBoxLayout(this);
    userDetailLayout->setObjectName(QStringLiteral("userDetailLayout"));
    // No margin here, so the title bar reaches the edges; the content gets its 10 pixels from
    // mainLayout.
    userDetailLayout->setContentsMargins(0, 0, 0, 0);
    userDetailLayout->setSpacing(0);
    // Added while the layout is still empty, which puts the bar on top.
    addTitleBar(userDetailLayout, QStringLiteral("用户资料"));

    auto* mainLayout = new QVBoxLayout();
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(6);
    mainLayout->setContentsMargins(10, 10, 10, 10);
    userDetailLayout->addLayout(mainLayout);

    auto* userImgLayout = new QHBoxLayout();
    userImgLayout->setObjectName(QStringLiteral("userImgLayout"));
    userImgLayout->setSpacing(2);
    userImg = new RoundImageView(this);
    userImg->setObjectName(QStringLiteral("userImg"));
    userImg->setFixedSize(44, 44);
    userImgLayout->addWidget(userImg);
    // Takes the spare width, keeping the avatar at the left and both buttons at the right.
    userImgLayout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    sendMessageButton = new QPushButton(QStringLiteral("发送消息"), this);
    sendMessageButton->setObjectName(QStringLiteral("sendMessage"));
    sendMessageButton->setMinimumWidth(75);
    sendMessageButton->setEnabled(false);
    userImgLayout->addWidget(sendMessageButton);
    followButton = new QPushButton(QStringLiteral("关注"), this);
    followButton->setObjectName(QStringLiteral("followUser"));
    followButton->setMinimumWidth(75);
    followButton->setEnabled(false);
    userImgLayout->addWidget(followButton);
    mainLayout->addLayout(userImgLayout);

    auto* userNameLayout = new QHBoxLayout();
    userNameLayout->setObjectName(QStringLiteral("userNameLayout"));
    userNameLayout->setSpacing(4);
    userName = new SvgLabel(this);
    userName->setObjectName(QStringLiteral("userName"));
    userName->setTextFormat(Qt::PlainText);
    userName->setText(QStringLiteral("用户姓名"));
    userNameLayout->addWidget(userName);
    userSex = newLabel(this, QStringLiteral("userSex"), QString());
    // Matches the 16 x 16 pixmap that showSex() draws. The first icon is loaded at its own size,
    // and setScaledContents() fits it in.
    userSex->setFixedSize(16, 16);
    userSex->setScaledContents(true);
    userSex->setPixmap(QPixmap(QStringLiteral(":/res/svg/ic_man.svg")));
    userNameLayout->addWidget(userSex);
    vipLabel = newLabel(this, QStringLiteral("vipLabel"), QStringLiteral("SVIP"));
    vipLabel->setMaximumHeight(14);
    vipLabel->setMargin(2);
    userNameLayout->addWidget(vipLabel);
    onlineLabel = newLabel(this, QStringLiteral("onlineLabel"), QStringLiteral("在线"));
    onlineLabel->setMaximumHeight(14);
    userNameLayout->addWidget(onlineLabel);
    // Takes the rest of the row, so icon and badges follow directly after the name.
    userNameLayout->addStretch();
    mainLayout->addLayout(userNameLayout);

    auto* userExpLayout = new QHBoxLayout();
    userExpLayout->setObjectName(QStringLiteral("userExpLayout"));
    userExpLayout->setSpacing(4);
    userLevel = newLabel(this, QStringLiteral("userLevel"), QStringLiteral("LV 1"));
    userLevel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    userExpLayout->addWidget(userLevel);
    userExp = new QProgressBar(this);
    userExp->setObjectName(QStringLiteral("userExp"));
    userExp->setMinimumSize(140, 10);
    // Together with the minimum this fixes the height at 10, while the width may grow beyond 140.
    userExp->setMaximumHeight(10);
    // Needed for the "%v/%1" text that setUserMsg() sets as the format.
    userExp->setTextVisible(true);
    userExpLayout->addWidget(userExp);
    userExpLayout->addStretch();
    mainLayout->addLayout(userExpLayout);

    userSign = newLabel(this, QStringLiteral("userSign"), QStringLiteral("签名"));
    userSign->setTextFormat(Qt::PlainText);
    // A long signature wraps but ends at 60 pixels, so it cannot squeeze the pages below it in a
    // dialog of fixed height.
    userSign->setMaximumHeight(60);
    userSign->setWordWrap(true);
    userSign->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    mainLayout->addWidget(userSign);

    auto* userWordMsgWidget = new QWidget(this);
    userWordMsgWidget->setObjectName(QStringLiteral("userWordMsgWidget"));
    auto* wordLayout = new QHBoxLayout(userWordMsgWidget);
    wordLayout->setContentsMargins(0, 0, 0, 0);
    // The four minimum widths add up to 75 + 75 + 50 + 50 = 250. The dialog leaves 300 - 2 * 10 =
    // 280 inside its margins, so 30 remain for the three gaps between the columns.
    todayCount = addCountColumn(wordLayout, userWordMsgWidget, QStringLiteral("w1"), QStringLiteral("今日字数"),
                                QStringLiteral("todayCount"), QSize(75, 40));
    allCount = addCountColumn(wordLayout, userWordMsgWidget, QStringLiteral("w2"), QStringLiteral("总字数"),
                              QStringLiteral("allCount"), QSize(75, 40));
    followCount = addCountColumn(wordLayout, userWordMsgWidget, QStringLiteral("w3"), QStringLiteral("关注"),
                                 QStringLiteral("followCount"), QSize(50, 40));
    fansCount = addCountColumn(wordLayout, userWordMsgWidget, QStringLiteral("w4"), QStringLiteral("粉丝"),
                               QStringLiteral("fansCount"), QSize(50, 40));
    mainLayout->addWidget(userWordMsgWidget);

    auto* bottomLayout = new QVBoxLayout();
    bottomLayout->setObjectName(QStringLiteral("bottomLayout"));
    bottomLayout->setSpacing(0);
    auto* tabButtonLayout = new QHBoxLayout();
    tabButtonLayout->setObjectName(QStringLiteral("tabButtonLayout"));
    tabButtonLayout->setSpacing(0);
    tabButtonGroup = new QButtonGroup(this);
    tabButtonGroup->setObjectName(QStringLiteral("tabButtonGroup"));
    // Checking one tab unchecks the other, and a click on the checked tab cannot clear it.
    tabButtonGroup->setExclusive(true);
    // Loops over the addresses of the two members, so one body creates both tabs and stores them
    // in place. Comparing addresses tells which one is being made; the first starts checked, in
    // line with page 0 below.
    for (QPushButton** tab : {&userMsgTab, &userLiveTab}) {
        const bool first = tab == &userMsgTab;
        *tab = new QPushButton(first ? QStringLiteral("资料") : QStringLiteral("动态"), this);
        (*tab)->setObjectName(first ? QStringLiteral("userMsgTab") : QStringLiteral("userLiveTab"));
        (*tab)->setCheckable(true);
        (*tab)->setChecked(first);
        (*tab)->setMinimumHeight(26);
        (*tab)->setMaximumWidth(70);
        // Added without an id, the button gets an automatic negative one, which fits no page;
        // init() assigns the real ids before it connects the group.
        tabButtonGroup->addButton(*tab);
        tabButtonLayout->addWidget(*tab);
    }
    tabButtonLayout->addStretch();
    bottomLayout->addLayout(tabButtonLayout);

    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    auto* detailPage = new QWidget(stackedWidget);
    detailPage->setObjectName(QStringLiteral("detailPage"));
    auto* verticalLayout = new QVBoxLayout(detailPage);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(10);
    verticalLayout->setContentsMargins(10, 10, 10, 0);

    // A spacing of -1 leaves the distance to the style's default.
    QFormLayout* idForm = newForm(-1);
    userIdLabel = addFormRow(idForm, detailPage, QStringLiteral("用户ID"), QStringLiteral("userIdLabel"));
    verticalLayout->addLayout(idForm);

    QFormLayout* contactForm = newForm(4);
    qqLabel = addFormRow(contactForm, detailPage, QStringLiteral("QQ号"), QStringLiteral("qqLabel"));
    wxLabel = addFormRow(contactForm, detailPage, QStringLiteral("微信号"), QStringLiteral("wxLabel"));
    verticalLayout->addLayout(contactForm);

    QFormLayout* todayForm = newForm(4);
    QLabel* smallLabel1 = newLabel(detailPage, QStringLiteral("smallLabel_1"), QStringLiteral("数据仅供参考"));
    smallLabel1->setEnabled(false);
    // A row of a single widget spans both columns, so the note stands above the captions and
    // values.
    todayForm->addRow(smallLabel1);
    todayTotalTimeLabel = addFormRow(todayForm, detailPage, QStringLiteral("今日总用时"), QStringLiteral("todayTotalTimeLabel"));
    todayAvgSpeedLabel = addFormRow(todayForm, detailPage, QStringLiteral("今日平均速度"), QStringLiteral("todayAvgSpeedLabel"));
    verticalLayout->addLayout(todayForm);

    auto* trendLayout = new QVBoxLayout();
    trendLayout->setSpacing(4);
    QLabel* smallLabel2 = newLabel(detailPage, QStringLiteral("smallLabel_2"), QStringLiteral("今日码字趋势"));
    smallLabel2->setEnabled(false);
    trendLayout->addWidget(smallLabel2);
    todayTrendChart = new CurveChartView(detailPage);
    todayTrendChart->setObjectName(QStringLiteral("todayTrendChatVIew"));
    trendLayout->addWidget(todayTrendChart, 1);
    // Both stretch factors of 1 are needed: this one gives trendLayout the height left over by the
    // forms, and the one inside passes it on to the chart rather than to its caption.
    verticalLayout->addLayout(trendLayout, 1);
    // Pages are numbered in the order they are added: this one is 0 and userLivePage 1. init()
    // gives the tabs these numbers, so a page inserted between them would break the switching.
    stackedWidget->addWidget(detailPage);

    userLivePage = new QWidget(stackedWidget);
    userLivePage->setObjectName(QStringLiteral("userLivePage"));
    auto* userLivePageLayout = new QVBoxLayout(userLivePage);
    userLivePageLayout->setObjectName(QStringLiteral("userLivePageLayout"));
    userLivePageLayout->setContentsMargins(0, 0, 0, 0);
    userLivePageLayout->setSpacing(0);
    liveListView = new QListView(userLivePage);
    liveListView->setObjectName(QStringLiteral("liveListView"));
    liveListView->setFrameShape(QFrame::NoFrame);
    // Rows differ in height with their wrapped text, and by pixel a tall one can be scrolled
    // through in steps instead of being jumped over. The scroll bar value that init() compares
    // with the maximum thus counts pixels.
    liveListView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    liveListView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    userLivePageLayout->addWidget(liveListView);
    stackedWidget->addWidget(userLivePage);
    stackedWidget->setCurrentIndex(0);
    bottomLayout->addWidget(stackedWidget);
    mainLayout->addLayout(bottomLayout);
}
