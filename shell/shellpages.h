#pragma once

#include <QSharedPointer>

#include <functional>

class GvDialog;
class OneBook;
class QWidget;

// What the home page asks of its user panel: to show the stored login user again
// (EVENT_USER_MSG_CHANGED) and to fetch it from the service (EVENT_USER_DATA_REFRESH).
class UserPanel
{
public:
    virtual ~UserPanel() = default;
    virtual void setUserMsg() = 0;
    virtual void refreshUserData() = 0;
};

// The pages the shell's windows show but the modules above the shell build: the home
// page's user panel and its four pages, the writing page of an open book, and a user's
// profile dialog (which the PK room windows open beside the social pages). Each module
// hands its maker over once at start-up, before the first main window is built; a place
// without a maker stays an empty widget, and the window works around it.
//
// A page that has work to finish before it may close (a writing page with unsaved text)
// derives from InitWidget and answers requireClose() only once that work is done or has
// failed: the main window asks it before closing the page's tab, before closing itself and
// before a logout. GUI thread only.
class ShellPages
{
public:
    // The home page's pages, in the order of its navigation buttons.
    enum HomePage { MyWrite = 0, MyMessage = 1, UserRank = 2, PkRoom = 3 };
    static constexpr int HOME_PAGE_COUNT = 4;

    using PageMaker = std::function<QWidget*(QWidget* parent)>;
    using BookPageMaker = std::function<QWidget*(const QSharedPointer<OneBook>& book, QWidget* parent)>;
    // Makes what lives while the user is signed in, beside the pages, as children of the
    // main window given: made with each main window, right after sign-in and before its
    // pages, and gone with it at logout or exit.
    using SessionMaker = std::function<void(QWidget* mainWindow)>;
    using ProfileMaker = std::function<GvDialog*(qint64 userId, QWidget* parent)>;

    // The panel made is also a UserPanel. An empty maker takes a place's maker back.
    static void setUserPanel(const PageMaker& maker);
    static void setHomePage(HomePage page, const PageMaker& maker);
    static void setWritingPage(const BookPageMaker& maker);
    static void setSessionParts(const SessionMaker& maker);
    static void setProfileDialog(const ProfileMaker& maker);

    static QWidget* makeUserPanel(QWidget* parent);
    static QWidget* makeHomePage(HomePage page, QWidget* parent);
    static QWidget* makeWritingPage(const QSharedPointer<OneBook>& book, QWidget* parent);
    static void startSession(QWidget* mainWindow);
    // The user's profile dialog, built unshown; null without a maker.
    static GvDialog* makeProfileDialog(qint64 userId, QWidget* parent);
};
