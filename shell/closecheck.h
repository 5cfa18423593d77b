#pragma once

class QWidget;

// What a page asked whether it may close (InitWidget::requireClose) learns of the check
// that asks: whether the user is logging out or the program is quitting, and over which
// window a question of its own stands. GUI thread only.
class CloseCheck
{
public:
    // While one lives, the checks made are those of a logout (Utils::requireCloseAllWindow
    // holds one); they nest.
    class Logout
    {
    public:
        Logout();
        ~Logout();
        Logout(const Logout&) = delete;
        Logout& operator=(const Logout&) = delete;

    private:
        bool before;
    };

    static bool isLogout();

    // The window a page's question is drawn in: the application-modal window in front while
    // one is up (it blocks every other window, so a question there could not be answered),
    // else the page's own window, or the active window while the page's is hidden.
    static QWidget* questionWindow(QWidget* page);
};
