#pragma once

#include <QMainWindow>
#include <QSharedPointer>

class CustomTabBar;
class MainPage;
class OneBook;
class QScreen;
class QStackedWidget;
class SvgToolButton;
class TabBarModel;
class TitleBar;

// The one main window of a signed-in user. Its title strip holds the tab bar (the home
// page, then one writing page per open book, made by ShellPages) and the message button
// with the unread chat count; "mainStack" shows the current tab's page, also after tabs
// were moved or closed. It opens, selects and closes book tabs on the event bus
// (EVENT_OPEN_BOOK, EVENT_BOOK_DELETED: the deleted book's page is gone when the post
// returns, unless it refused to close), brings the messages page forward on
// EVENT_OPEN_CHAT and shows the unread count of EVENT_UNREAD_COUNT. Once built it makes
// the session's parts (ShellPages::startSession), which go with it.
//
// Closing: a book tab closes only when its page agrees (requireClose of an InitWidget
// page, which finishes its work first); the window closes only when every InitWidget in
// it agrees (requireClose()), then sets the closing flag, stores its geometry and state
// under "MainWindow" and ends the event loop with 0. A refused close leaves the window
// raised and active, and lets an end asked from outside meanwhile come
// (CloseCheck::endMayCome). Once closed, the window deletes itself. GUI thread only.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // True at once while the program is closing; otherwise asks every InitWidget of the
    // window, depth first, and stops at the first refusal.
    bool requireClose();
    // Whether a close of the window is under way (its pages are being asked).
    bool isClosing() const;

    // The initial and minimum size: 1200 x 800 where the screen's available geometry holds
    // it with the window's frame (VisibleArea::frameOf, guessed before the first show),
    // else the window with its frame fills that geometry, and its inside is the minimum.
    // Done for the window's screen at construction and on every show, which then fits the
    // window with its frame on its screen (VisibleArea::fitWindow, the minimum giving way
    // to a frame that turns out larger).
    void fitScreen(const QScreen* screen);

    CustomTabBar* tabBar() const;
    TabBarModel* tabModel() const;
    MainPage* mainPage() const;

public slots:
    void onEventBus(int event, void* msg);
    // Shows the page of the tab at that index.
    void onMainStackChanged(int index);
    // Asks the book tab's page, then closes it and deletes it later; the home tab never closes.
    bool requestCloseTab(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setupUi();
    void init();
    void initConnect();
    void setQSS();
    // The row of the book's tab, or -1.
    int bookTab(const QSharedPointer<OneBook>& book) const;
    void openBook(const QSharedPointer<OneBook>& book);
    // Closes the deleted book's tab as a close request does (its page may refuse); a page
    // that agreed is destroyed before this returns.
    void closeDeletedBook(const QSharedPointer<OneBook>& book);
    void showCurrentPage();

    TitleBar* titleBar = nullptr;
    QStackedWidget* mainStack = nullptr;
    CustomTabBar* bar = nullptr;
    TabBarModel* model = nullptr;
    MainPage* homePage = nullptr;
    SvgToolButton* messageButton = nullptr;
    // Set while closeEvent asks the pages.
    bool closing = false;
};
