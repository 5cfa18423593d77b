#pragma once

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "shell/basedialog.h"
#include "shell/closecheck.h"
#include "shell/shellpages.h"
#include "widgets/initwidget.h"

#include <QPixmap>
#include <QSharedPointer>

// What the main window and settings tests share: pages standing in for the modules
// above the shell (which hand their makers to ShellPages), and books on disk.
namespace PagesTest {

// A page that answers requireClose() as told and counts the questions; told to ask, it
// asks the user as the PK panel does (over CloseCheck::questionWindow) and notes whether
// the check was a logout's.
class AnsweringPage : public InitWidget
{
public:
    explicit AnsweringPage(QWidget* parent = nullptr) : InitWidget(parent) {}
    bool requireClose() override
    {
        ++asked;
        if (!askUser) {
            return agree;
        }
        askedInLogout = CloseCheck::isLogout();
        return BaseDialog::confirm(CloseCheck::questionWindow(this), QStringLiteral("退出"), QStringLiteral("是否确认？"));
    }
    bool agree = true;
    bool askUser = false;
    bool askedInLogout = false;
    int asked = 0;
};

// A user panel that counts what the home page asks of it.
class CountingPanel : public QWidget, public UserPanel
{
public:
    explicit CountingPanel(QWidget* parent = nullptr) : QWidget(parent) {}
    void setUserMsg() override { ++shown; }
    void refreshUserData() override { ++refreshed; }
    int shown = 0;
    int refreshed = 0;
};

// Every place of the home page and every writing page made as an AnsweringPage, the
// user panel as a CountingPanel.
inline void useAnsweringPages()
{
    ShellPages::setUserPanel([](QWidget* parent) { return new CountingPanel(parent); });
    for (int page = 0; page < ShellPages::HOME_PAGE_COUNT; ++page) {
        ShellPages::setHomePage(ShellPages::HomePage(page), [](QWidget* parent) { return new AnsweringPage(parent); });
    }
    ShellPages::setWritingPage(
        [](const QSharedPointer<OneBook>&, QWidget* parent) { return new AnsweringPage(parent); });
}

// A new book file of user 1 without chapters.
inline QSharedPointer<OneBook> newBook(const QString& name)
{
    return BookManager::createOneBook(name, 1, QImage(), QStringLiteral("默认分组"), true, 0, QString(), QString());
}

} // namespace PagesTest
