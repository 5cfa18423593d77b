/*
 * Builds the home tab and ties its navigation buttons, its pages and the event bus together. A
 * button's place in navigationButtonGroup is the number of its page in the pages array. User
 * clicks and setNavigationIndex both go through the group's buttonToggled signal, which shows and
 * hides the pages, while onEventBus passes news to the user panel and the message button. The
 * constructor makes the widgets before it subscribes, so the handler finds them.
 */
#include "shell/mainpage.h"

#include "core/bus.h"
#include "core/utils.h"
#include "widgets/customline.h"
#include "widgets/svgpushbutton.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

SvgPushButton* navigationButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new SvgPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

MainPage::MainPage(QWidget* parent)
    : QFrame(parent)
{
    // Comes first, since init and the bus handler use pointers that have no value until it has
    // run.
    setupUi();
    EventBus::getDefault()->subscribe(
        this, {EVENT_UNREAD_COUNT, EVENT_USER_MSG_CHANGED, EVENT_USER_DATA_REFRESH});
    init();
}

MainPage::~MainPage()
{
    EventBus::getDefault()->unsubscribe(this, {});
}

void MainPage::setupUi()
{
    setObjectName(QStringLiteral("MainPage"));
    resize(953, 684);
    setMinimumWidth(250);

    auto* horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    auto* leftLayout = new QWidget(this);
    leftLayout->setObjectName(QStringLiteral("leftLayout"));
    leftLayout->setFixedWidth(250);
    auto* verticalLayout2 = new QVBoxLayout(leftLayout);
    verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout2->setSpacing(10);
    verticalLayout2->setContentsMargins(0, 0, 0, 0);

    userMsgWidget = ShellPages::makeUserPanel(leftLayout);
    userMsgWidget->setObjectName(QStringLiteral("userMsgWidget"));
    userMsgWidget->setMinimumHeight(210);
    userMsgWidget->setMaximumHeight(250);
    verticalLayout2->addWidget(userMsgWidget);

    auto* navigationWidget = new QWidget(leftLayout);
    navigationWidget->setObjectName(QStringLiteral("navigationWidget"));
    auto* navigationLayout = new QVBoxLayout(navigationWidget);
    navigationLayout->setObjectName(QStringLiteral("_4"));
    navigationLayout->setSpacing(0);
    navigationLayout->setContentsMargins(0, 0, 9, 0);
    navigationButtonGroup = new QButtonGroup(this);
    navigationButtonGroup->setObjectName(QStringLiteral("navigationButtonGroup"));
    navigationButtonGroup->setExclusive(true);
    SvgPushButton* myWrite = navigationButton(navigationWidget, "myWrite", QStringLiteral("我的创作"));
    myMessage = navigationButton(navigationWidget, "myMessage", QStringLiteral("我的消息"));
    SvgPushButton* userRank = navigationButton(navigationWidget, "userRank", QStringLiteral("排行总榜"));
    SvgPushButton* pkRoom = navigationButton(navigationWidget, "pkRoom", QStringLiteral("开房拼字"));
    // The order of this list fixes the page numbers, 0 to 3: buttons() returns the buttons as
    // added, and onNavigationChange and setNavigationIndex rely on that.
    for (SvgPushButton* button : {myWrite, myMessage, userRank, pkRoom}) {
        navigationLayout->addWidget(button);
        navigationButtonGroup->addButton(button);
    }
    myWrite->setChecked(true);
    verticalLayout2->addWidget(navigationWidget);
    verticalLayout2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Item 2 is the spacer, after the panel (0) and the navigation (1). It takes the spare height;
    // an item inserted before it shifts this number.
    verticalLayout2->setStretch(2, 1);
    horizontalLayout->addWidget(leftLayout);

    auto* line = new CustomLine(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setMaximumWidth(1);
    horizontalLayout->addWidget(line);

    auto* mainLayout = new QVBoxLayout();
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(6);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->addLayout(mainLayout, 1);
}

void MainPage::init()
{
    setQSS();
    // The name has to match the one given in setupUi, as the result is used unchecked. No page
    // exists yet, so a page's own layout of that name cannot be found instead.
    auto* mainLayout = findChild<QVBoxLayout*>(QStringLiteral("mainLayout"));
    for (int i = 0; i < ShellPages::HOME_PAGE_COUNT; ++i) {
        pages[i] = ShellPages::makeHomePage(ShellPages::HomePage(i), this);
        // A page hidden here stays hidden when its parent is shown; otherwise all of them would
        // appear at once, one below the other.
        pages[i]->setVisible(i == ShellPages::MyWrite);
        mainLayout->addWidget(pages[i]);
    }
    connect(navigationButtonGroup, &QButtonGroup::buttonToggled, this, &MainPage::onNavigationChange);
    // myWrite was checked before this connection existed, so its toggle went unheard. It is
    // repeated by hand: the first button has index 0, and pages[0] is shown.
    emit navigationButtonGroup->buttonToggled(navigationButtonGroup->buttons().constFirst(), true);
}

QWidget* MainPage::page(ShellPages::HomePage index) const
{
    return pages.at(index);
}

QWidget* MainPage::userPanel() const
{
    return userMsgWidget;
}

void MainPage::setQSS()
{
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/mainwindow/page/main/mainpage.qss"));
}

// The group is exclusive, so one change of button makes two calls: going from 0 to 2 hides
// pages[0] with checked false and shows pages[2] with checked true. A button outside the group has
// index -1 and changes nothing.
void MainPage::onNavigationChange(QAbstractButton* button, bool checked)
{
    const int index = int(navigationButtonGroup->buttons().indexOf(button));
    if (index >= 0 && index < ShellPages::HOME_PAGE_COUNT) {
        pages[index]->setVisible(checked);
    }
}

void MainPage::setNavigationIndex(int index)
{
    if (index < 0 || index >= ShellPages::HOME_PAGE_COUNT) {
        return;
    }
    // A click moves the button and the page together. On the button already checked it toggles
    // nothing, as an exclusive group keeps it checked.
    navigationButtonGroup->buttons().at(index)->click();
}

void MainPage::onEventBus(int event, void* msg)
{
    auto* panel = dynamic_cast<UserPanel*>(userMsgWidget);
    switch (event) {
    case EVENT_UNREAD_COUNT: {
        const int* unread = Bus::payload<EVENT_UNREAD_COUNT>(msg);
        // A missing payload counts as 0 and so asks for no red point.
        const int count = unread ? *unread : 0;
        myMessage->setShowRedPoint(count > 0, count);
        break;
    }
    case EVENT_USER_MSG_CHANGED:
        if (panel) {
            panel->setUserMsg();
        }
        break;
    case EVENT_USER_DATA_REFRESH:
        if (panel) {
            panel->refreshUserData();
        }
        break;
    default:
        break;
    }
}
