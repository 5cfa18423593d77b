#pragma once

#include "shell/gvdialog.h"

#include <QDate>
#include <QPointer>

class QLabel;
class QListView;
class QPushButton;
class SignDayView;
class SignIn;
class SvgLabel;
class SvgToolButton;
class TaskListDelegate;
class TaskListModel;

// The daily sign-in ("签到"): the streak as seven day slots, the button that signs in for
// today, and the daily tasks with their rewards. Streak, sign-in and tasks come from the
// service; the dialog only shows them and sends the sign-in.
//
// An in-window dialog over the opener's window; a click on the shade rejects it, and when
// its window is deactivated it finishes with its current result and deletes itself later.
// The result is 1 while the user has signed in today, else 0 (the opener switches off its
// red point with it). A successful sign-in shows the service's reward text in a toast on
// the opener (when still there), asks for the user's record again
// (EVENT_USER_DATA_REFRESH) and accepts; a failure shows a toast on the dialog and
// enables the button again. While the state loads, and after it failed to load, the
// button is disabled and reads "今日已签到". Toasts show the service's texts as plain text.
// Service completions reach the dialog through guarded pointers. GUI thread only.
class SignDialog : public GvDialog
{
    Q_OBJECT
public:
    // The shown state of a sign-in record on the day today: the streak counts only while
    // the last sign-in was today or yesterday.
    struct SignState
    {
        int days = 0;
        bool signedToday = false;
    };
    static SignState stateOf(const SignIn& signIn, const QDate& today);

    explicit SignDialog(QWidget* opener);

    void showSignDay(int days, bool signedToday);
    void signIn();

    SignDayView* signDayView() const { return signView; }
    TaskListModel* taskModel() const { return taskListModel; }

protected:
    void init() override;
    bool event(QEvent* event) override;

private:
    void setupUi();
    void showTips();

    QPointer<QWidget> opener;
    TaskListModel* taskListModel = nullptr;
    TaskListDelegate* taskListDelegate = nullptr;
    SvgLabel* titleIcon = nullptr;
    QLabel* titleLabel = nullptr;
    SvgToolButton* tipsButton = nullptr;
    SignDayView* signView = nullptr;
    QPushButton* signButton = nullptr;
    QLabel* taskTitleLabel = nullptr;
    QListView* taskListView = nullptr;
};
