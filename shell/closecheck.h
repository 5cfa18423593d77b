#pragma once

class GvDialog;
class QString;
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
    // already. A page that refuses it for work that ends by itself holds it (holdEnd) and
    // lets it come when that work is done (endMayCome). Asked while a close of the main
    // window is under way (the user's, waiting for a question), the end withdraws that
    // close's question and comes once the close is over.
    static void endUnasked();
    // In an unasked check, by the page that refuses because of the work waitsFor names: the
    // end stays asked, to come at the page's endMayCome. True when the end was not held for
    // that work yet, so the page says what the end waits for once: a further signal, or the
    // end asked again after a close refused meanwhile, finds it held for the same work.
    static bool holdEnd(const QString& waitsFor);
    // An end held back is asked again once the caller has returned; nothing when none is.
    static void endMayCome();
    // Whether an end asked from outside waits for work under way (held, not come yet): a
    // question that work would put to the user is not asked then, since nobody may be there
    // to answer it.
    static bool endHeld();
    // Runs a page's question of a close check (built for this one use, deleted afterwards);
    // an end asked from outside meanwhile withdraws it. True when it was accepted.
    static bool ask(GvDialog* question);

    // The window a page's question is drawn in: the application-modal window in front while
    // one is up (it blocks every other window, so a question there could not be answered),
    // else the page's own window, or the active window while the page's is hidden.
    static QWidget* questionWindow(QWidget* page);

private:
    // Asks the end wanted, unless a close of the main window is under way.
    static void askEnd();

    static inline bool active[2] = {false, false};
};
