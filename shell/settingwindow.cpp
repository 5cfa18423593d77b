/*
 * Builds a window with a column of checkable tabs beside a stack of pages and keeps the two in
 * step. The constructor makes the widgets and then applies the style; init() makes the connection
 * and relies on the button group, stack and named layout from setupUi(). A tab and its page are
 * linked by position alone: the tab's index in its layout is the page's index in the stack.
 */
#include "shell/settingwindow.h"

#include "core/utils.h"
#include "shell/aboutpage.h"
#include "shell/skinsettingpage.h"
#include "shell/titlebar.h"
#include "shell/usersettingpage.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

SettingWindow::SettingWindow(QWidget* parent)
    : GvWindow(parent, Qt::Window | Qt::WindowCloseButtonHint)
{
    setupUi();
    setQSS();
}

void SettingWindow::setupUi()
{
    // A name given earlier is kept.
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("SettingWindow"));
    }
    setWindowTitle(QStringLiteral("设置"));
    setWindowModality(Qt::ApplicationModal);
    resize(600, 400);
    setMinimumSize(500, 300);

    auto* settingLayout = new QVBoxLayout(this);
    settingLayout->setObjectName(QStringLiteral("settingLayout"));
    settingLayout->setSpacing(0);
    settingLayout->setContentsMargins(0, 0, 0, 0);

    auto* titleBar = new TitleBar(this, QStringLiteral("设置"));
    settingLayout->addWidget(titleBar);

    auto* mainWidget = new QWidget(this);
    mainWidget->setObjectName(QStringLiteral("mainWidget"));
    auto* horizontalLayout = new QHBoxLayout(mainWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(10, 10, 10, 10);

    auto* tabWidget = new QWidget(mainWidget);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    auto* tabLayout = new QVBoxLayout(tabWidget);
    tabLayout->setObjectName(QStringLiteral("tabLayout"));
    tabLayout->setSpacing(0);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabButtonGroup = new QButtonGroup(this);
    tabButtonGroup->setObjectName(QStringLiteral("tabButtonGroup"));
    tabButtonGroup->setExclusive(true);
    // The order here must match the order in which the pages are added to the stack below; a tab
    // inserted in one place only would show the wrong page.
    const QList<QPair<QString, QString>> tabs = {{QStringLiteral("userTab"), QStringLiteral("账号信息")},
                                                 {QStringLiteral("skinTab"), QStringLiteral("主题切换")},
                                                 {QStringLiteral("aboutTab"), QStringLiteral("关于")}};
    for (const auto& [name, text] : tabs) {
        auto* tab = new QPushButton(text, tabWidget);
        tab->setObjectName(name);
        tab->setFixedSize(120, 30);
        tab->setCheckable(true);
        tabLayout->addWidget(tab);
        tabButtonGroup->addButton(tab);
    }
    // Nothing is connected yet, so this check switches no page; none is needed, as a stack shows
    // the first page added to it.
    tabButtonGroup->buttons().constFirst()->setChecked(true);
    // The stretching spacer pushes the tabs to the top. It comes after them, so their indexes stay
    // 0 to 2.
    tabLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout->addWidget(tabWidget);

    stackedWidget = new QStackedWidget(mainWidget);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    auto* userSettingPage = new UserSettingPage(stackedWidget);
    userSettingPage->setObjectName(QStringLiteral("userSettingPage"));
    auto* skinSettingPage = new SkinSettingPage(stackedWidget);
    skinSettingPage->setObjectName(QStringLiteral("skinSettingPage"));
    auto* aboutPage = new AboutPage(stackedWidget);
    aboutPage->setObjectName(QStringLiteral("aboutPage"));
    stackedWidget->addWidget(userSettingPage);
    stackedWidget->addWidget(skinSettingPage);
    stackedWidget->addWidget(aboutPage);
    horizontalLayout->addWidget(stackedWidget);
    settingLayout->addWidget(mainWidget);

    setTitleBar(titleBar, titleBar->titleLabel());
}

void SettingWindow::init()
{
    // The layout is looked up by the object name set in setupUi(); changing the name there alone
    // would leave a null pointer for the lambda below.
    auto* tabLayout = findChild<QVBoxLayout*>(QStringLiteral("tabLayout"));
    connect(tabButtonGroup, &QButtonGroup::buttonToggled, this, [this, tabLayout](QAbstractButton* tab, bool checked) {
        // In an exclusive group one click toggles two buttons, the old one off and the new one on;
        // just the latter selects a page. Checking "skinTab", at index 1, shows the skin page.
        if (checked) {
            stackedWidget->setCurrentIndex(tabLayout->indexOf(tab));
        }
    });
}

void SettingWindow::setQSS()
{
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/settingwindow/setting.qss"));
    Utils::SetBorderOrTitleBar(this);
}
