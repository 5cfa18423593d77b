#pragma once

#include <QMainWindow>

// The window a sign-in opens until the full main window is part of the program: it
// names the signed-in user and offers the logout. It has no parent and deletes itself
// once closed; closing it ends the program (exit code 0).
class InterimMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit InterimMainWindow(QWidget* parent = nullptr);

    // Always true: nothing here is busy.
    bool requireClose();
    // Asks every window, then signs out and ends the event loop with the logout code;
    // a refusal shows "有任务正在进行中，请等待完成".
    void logout();

protected:
    void closeEvent(QCloseEvent* event) override;
};
