#pragma once

class QWidget;

// What a page asked whether it may close (InitWidget::requireClose) learns of the check
// that asks: whether the user is logging out or the program is quitting, whether questions
// may be asked, and over which window a question of its own stands. GUI thread only.
class CloseCheck
{
public:
    // While one lives, the checks made are of its kind; they nest.
    template <int kind>
    class Scope
    {
    public:
        Scope()
            : before(active[kind])
        {
            active[kind] = true;
        }
        ~Scope() { active[kind] = before; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool before;
    };
    // The checks of a logout (Utils::requireCloseAllWindow holds one).
    using Logout = Scope<0>;
    // The checks of an end asked from outside the program (endUnasked holds one): a page
    // that would ask the user agrees, one that must refuse says why without waiting for an
    // answer.
    using Unasked = Scope<1>;

    static bool isLogout() { return active[0]; }
    static bool isUnasked() { return active[1]; }

    // The end of the program asked from outside it (SIGTERM, SIGINT, SIGHUP): the main window
    // closes as by its close button, its pages asked unasked; without a main window the
    // login window's pass ends with 0. Nothing once neither shows: the program's end runs
    // already.
    static void endUnasked();

    // The window a page's question is drawn in: the application-modal window in front while
    // one is up (it blocks every other window, so a question there could not be answered),
    // else the page's own window, or the active window while the page's is hidden.
    static QWidget* questionWindow(QWidget* page);

private:
    static inline bool active[2] = {false, false};
};
