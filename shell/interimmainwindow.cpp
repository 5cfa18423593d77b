/*
 * Shows the signed-in user with a logout button and turns both ways out into an exit code of the
 * event loop. Logging out and closing share the application's close flag: the constructor clears
 * it, and whichever way comes first sets it before calling exit().
 */
#include "shell/interimmainwindow.h"

#include "core/startup.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "shell/toastdialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

InterimMainWindow::InterimMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Gavro写作"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(480, 320);
    Utils::clearAppCloseFlag();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto* layout = new QVBoxLayout(central);
    const User user = CloudUtil::getLoginUser();
    auto* userLabel = new QLabel(central);
    userLabel->setObjectName(QStringLiteral("userLabel"));
    // Plain text keeps a user name that contains markup from being rendered as rich text.
    userLabel->setTextFormat(Qt::PlainText);
    userLabel->setText(QStringLiteral("已登录：%1").arg(user.name()));
    userLabel->setAlignment(Qt::AlignCenter);
    auto* logoutButton = new QPushButton(QStringLiteral("退出登录"), central);
    logoutButton->setObjectName(QStringLiteral("logoutButton"));
    layout->addStretch(1);
    layout->addWidget(userLabel);
    layout->addWidget(logoutButton, 0, Qt::AlignCenter);
    layout->addStretch(1);
    setCentralWidget(central);
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/main.qss"));
    connect(logoutButton, &QPushButton::clicked, this, &InterimMainWindow::logout);
}

bool InterimMainWindow::requireClose()
{
    return true;
}

void InterimMainWindow::logout()
{
    // Asked before anything changes, so a refusal leaves the user signed in and the program
    // running.
    if (!Utils::requireCloseAllWindow()) {
        ToastDialog::showToastDialog(this, QStringLiteral("有任务正在进行中，请等待完成"), ToastDialog::Error);
        return;
    }
    // Set ahead of exit(): a close event that finds isExitApp() true skips its own exit(0), which
    // would compete with the logout code.
    Utils::setCloseApp();
    CloudUtil::logout();
    QCoreApplication::exit(StartUp::LOGOUT_EXIT_CODE);
}

void InterimMainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (!Utils::isExitApp()) {
        Utils::setCloseApp();
        QCoreApplication::exit(0);
    }
}
