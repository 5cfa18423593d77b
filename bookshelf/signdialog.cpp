/*
 * Shows how many days the user has signed in, lets them sign in for today and lists the daily
 * tasks. init starts two independent cloud requests; the sign-in reply goes through stateOf to
 * showSignDay, the task reply into the list model. signIn sends the request of the button and, on
 * success, closes the dialog with an accepted result. Replies can outlive the dialog, so their
 * callbacks hold it by QPointer and check it before use.
 */
#include "bookshelf/signdialog.h"

#include "bookshelf/signdayview.h"
#include "bookshelf/tasklistdelegate.h"
#include "core/bus.h"
#include "core/constants.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "shell/basedialog.h"
#include "shell/toastdialog.h"
#include "widgets/svglabel.h"
#include "widgets/svgtoolbutton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

// The count stands only while the chain of days is unbroken. With today as 10 May, a last sign-in
// on 10 May gives the count and true, one on 9 May the count and false, and one on 8 May gives 0
// and false.
SignDialog::SignState SignDialog::stateOf(const SignIn& signIn, const QDate& today)
{
    const QDateTime updatedAt = signIn.updatedAt();
    // Converted to local time because today is a local date: 23:30 UTC is already the next day at
    // UTC+8. Without a valid time the date falls back to 1970, which ends as 0 days, not signed.
    const QDate last = updatedAt.isValid() ? updatedAt.toLocalTime().date() : QDate(1970, 1, 1);
    if (last < today.addDays(-1)) {
        return {0, false};
    }
    return {int(signIn.signInDayCount()), last == today};
}

// The opener's window becomes the parent, while the opener itself is kept for the success toast,
// which must outlast this dialog.
SignDialog::SignDialog(QWidget* opener)
    : GvDialog(opener ? opener->window() : nullptr, Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowCloseButtonHint,
               true, true)
    , opener(opener)
{
    setupUi();
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/dialog/signindialog.qss"));
    Utils::SetBorderOrTitleBar(this);
}

void SignDialog::setupUi()
{
    setObjectName(QStringLiteral("SignDialog"));
    resize(380, 450);
    setWindowTitle(QStringLiteral("签到"));

    auto* signLayout = new QVBoxLayout(this);
    signLayout->setObjectName(QStringLiteral("signLayout"));
    signLayout->setSpacing(5);
    signLayout->setContentsMargins(9, 9, 9, 9);

    auto* titleLayout = new QHBoxLayout();
    titleLayout->setObjectName(QStringLiteral("titleLayout"));
    titleLayout->setSpacing(4);
    titleIcon = new SvgLabel(this);
    titleIcon->setObjectName(QStringLiteral("titleIcon"));
    titleIcon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    titleIcon->setSvgFile(QStringLiteral(":/res/svg/ic_sign.svg"));
    titleLayout->addWidget(titleIcon);
    titleLabel = new QLabel(QStringLiteral("您已签到 0 天"), this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLayout->addWidget(titleLabel);
    tipsButton = new SvgToolButton(this);
    tipsButton->setObjectName(QStringLiteral("tipsButton"));
    tipsButton->setSvgFile(QStringLiteral(":/res/svg/ic_msg.svg"));
    titleLayout->addWidget(tipsButton);
    signLayout->addLayout(titleLayout);

    signView = new SignDayView(this);
    signView->setObjectName(QStringLiteral("signView"));
    signLayout->addWidget(signView);

    signButton = new QPushButton(QStringLiteral("签到"), this);
    signButton->setObjectName(QStringLiteral("signButton"));
    signButton->setMinimumHeight(30);
    signLayout->addWidget(signButton);

    auto* taskTitleLayout = new QHBoxLayout();
    taskTitleLayout->setObjectName(QStringLiteral("taskTitleLayout"));
    taskTitleLabel = new QLabel(QStringLiteral("每日任务"), this);
    taskTitleLabel->setObjectName(QStringLiteral("taskTitleLabel"));
    taskTitleLayout->addWidget(taskTitleLabel);
    signLayout->addLayout(taskTitleLayout);

    taskListView = new QListView(this);
    taskListView->setObjectName(QStringLiteral("taskListView"));
    taskListView->setFrameShape(QFrame::NoFrame);
    taskListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    taskListView->setSelectionMode(QAbstractItemView::NoSelection);
    taskListView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    taskListView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    signLayout->addWidget(taskListView, 1);
}

// Must not run twice on one dialog: the button would be connected again and one click would send
// two requests.
void SignDialog::init()
{
    // Starts locked, so nobody can sign in before the cloud has told whether today is still open.
    // A failed reply leaves the button locked.
    showSignDay(0, true);
    const QPointer<SignDialog> self(this);
    CloudUtil::getSignInDay([self](const SignIn& signIn, bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (!ok) {
            ToastDialog::error(self, message);
            return;
        }
        const SignState state = stateOf(signIn, QDate::currentDate());
        self->showSignDay(state.days, state.signedToday);
    });
    connect(signButton, &QPushButton::clicked, this, &SignDialog::signIn);

    taskListModel = new TaskListModel(taskListView);
    taskListDelegate = new TaskListDelegate(taskListView);
    // The model is attached while it is still empty; the task reply fills it later. If that
    // request fails, the sign-in part goes on working, and the other way round.
    taskListView->setModel(taskListModel);
    taskListView->setItemDelegate(taskListDelegate);
    CloudUtil::getUserTaskList([self](const QList<TaskMsg>& list, bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (!ok) {
            ToastDialog::error(self, QStringLiteral("获取任务失败，") + message);
            return;
        }
        self->taskListModel->setList(list);
    });
    connect(tipsButton, &SvgToolButton::clicked, this, &SignDialog::showTips);
}

void SignDialog::showTips()
{
    runDialog(BaseDialog::notice(this, QStringLiteral("温馨提示"), Constants::STRING_TASK_TIPS));
}

void SignDialog::showSignDay(int days, bool signedToday)
{
    // The result follows the state on view, because event() closes the dialog with whatever result
    // is set here.
    setResult(signedToday ? 1 : 0);
    titleLabel->setText(QStringLiteral("已签到 %1 天").arg(days));
    signView->setSignDay(days);
    signButton->setEnabled(!signedToday);
    signButton->setText(signedToday ? QStringLiteral("今日已签到") : QStringLiteral("点击签到"));
}

void SignDialog::signIn()
{
    // Locked while the request is under way, so a second click cannot send another one; only a
    // failure unlocks it.
    signButton->setEnabled(false);
    const QPointer<SignDialog> self(this);
    CloudUtil::signInDay([self](const QString& value, bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (!ok) {
            ToastDialog::error(self, QStringLiteral("签到失败\n") + message);
            self->signButton->setEnabled(true);
            return;
        }
        // Shown on the opener, as this dialog is closed a moment later.
        if (self->opener) {
            ToastDialog::success(self->opener, QStringLiteral("签到\n") + value);
        }
        // The rewards (experience, tickets, keys) are on the user's record now: the home
        // page fetches it again.
        Bus::post<EVENT_USER_DATA_REFRESH>();
        // Checked a second time: handlers of the event just posted may have led to the deletion of
        // the dialog.
        if (self) {
            self->accept();
        }
    });
}

// Makes the dialog close like a popup once its window is no longer active, keeping the result that
// showSignDay has set.
bool SignDialog::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate) {
        done(result());
        // Deferred deletion, since this method is still running on the object and hands the event
        // to the base class below.
        deleteLater();
    }
    return GvDialog::event(event);
}
