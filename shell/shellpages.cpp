/*
 * Holds the makers handed over by other modules in file-level variables and calls them when a
 * window asks for a page. The setters replace what was stored, so the variables are shared by all
 * windows and a new maker affects pages made later, not those already built. Without a maker, page
 * requests give a plain widget, a session start does nothing and a profile dialog is null.
 */
#include "shell/shellpages.h"

#include <QWidget>

#include <array>

namespace {

ShellPages::PageMaker userPanelMaker;
std::array<ShellPages::PageMaker, ShellPages::HOME_PAGE_COUNT> homePageMakers;
ShellPages::BookPageMaker writingPageMaker;
ShellPages::SessionMaker sessionMaker;
ShellPages::ProfileMaker profileMaker;

QWidget* make(const ShellPages::PageMaker& maker, QWidget* parent)
{
    return maker ? maker(parent) : new QWidget(parent);
}

} // namespace

void ShellPages::setUserPanel(const PageMaker& maker)
{
    userPanelMaker = maker;
}

void ShellPages::setHomePage(HomePage page, const PageMaker& maker)
{
    // The enum value is the array index; at() throws for a value outside 0 to 3.
    homePageMakers.at(page) = maker;
}

void ShellPages::setWritingPage(const BookPageMaker& maker)
{
    writingPageMaker = maker;
}

void ShellPages::setSessionParts(const SessionMaker& maker)
{
    sessionMaker = maker;
}

QWidget* ShellPages::makeUserPanel(QWidget* parent)
{
    return make(userPanelMaker, parent);
}

QWidget* ShellPages::makeHomePage(HomePage page, QWidget* parent)
{
    return make(homePageMakers.at(page), parent);
}

QWidget* ShellPages::makeWritingPage(const QSharedPointer<OneBook>& book, QWidget* parent)
{
    return writingPageMaker ? writingPageMaker(book, parent) : new QWidget(parent);
}

void ShellPages::startSession(QWidget* mainWindow)
{
    if (sessionMaker) {
        sessionMaker(mainWindow);
    }
}

void ShellPages::setProfileDialog(const ProfileMaker& maker)
{
    profileMaker = maker;
}

GvDialog* ShellPages::makeProfileDialog(qint64 userId, QWidget* parent)
{
    return profileMaker ? profileMaker(userId, parent) : nullptr;
}
