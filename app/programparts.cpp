#include "app/programparts.h"

#include "books/bookwork.h"
#include "bookshelf/bookshelfpage.h"
#include "catalogue/cataloguepanel.h"
#include "core/logfile.h"
#include "core/threadpool.h"
#include "core/utils.h"
#include "editor/editpage.h"
#include "editor/writingpage.h"
#include "pk/pkroompage.h"
#include "pksession/pkutil.h"
#include "service/cloudutil.h"
#include "shell/loadingdialog.h"
#include "shell/shellpages.h"
#include "social/chatfiler.h"
#include "social/messagecentre.h"
#include "social/messagepage.h"
#include "social/userpages.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

// The signed-in user's message centre; null while nobody is signed in.
QPointer<MessageCentre> messageCentre;

// The window a busy note covers: the one in front.
QWidget* frontWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && !window->isHidden() && window->isWindow() && !window->parentWidget()) {
            return window;
        }
    }
    return nullptr;
}

// Shown while closing a book waits for the work still running on its file.
std::function<void()> showBookWaitNote()
{
    QWidget* window = frontWindow();
    if (!window) {
        return {};
    }
    const QPointer<LoadingDialog> note = LoadingDialog::showLoading(window, QStringLiteral("正在等待书籍的后台任务完成…"));
    return [note] {
        if (note) {
            note->close();
        }
    };
}

} // namespace

void setUpProgramParts(QApplication& app)
{
    qInstallMessageHandler(customMessageHandler);
    CloudUtil::initDefault(&app);
    ThreadPool::raiseGlobalPool();
    BookWork::setWaitNote(&showBookWaitNote);
    // The main window's book tabs show the writing pages, with the catalogue beside.
    registerWritingPage();
    registerCataloguePanel();
    // The home page shows the user's books.
    registerBookshelf();
    // From sign-in to logout the message centre takes what the push channel brings, whether
    // or not the messages page is ever shown.
    ShellPages::setSessionParts([](QWidget* mainWindow) { messageCentre = new MessageCentre(mainWindow); });
    // The home page shows the conversations and system notices, and the PK rooms.
    registerMessagePage([] { return messageCentre.data(); });
    registerPkRoom();
    // The words typed in the writing pages count in the PK room the user is in.
    EditPage::setTypedWordsReport(&PkUtil::addPkCount);
    // Its user panel and its rankings page.
    registerUserPages();
}

void finishProgramParts()
{
    ChatFiler* filer = ChatFiler::getInstance();
    if (!filer->busy()) {
        return;
    }
    // The main window is gone: a window of its own, in the skin's look, placed in the middle
    // of the screen before it shows, over whatever else is there.
    const QPointer<LoadingDialog> note = new LoadingDialog(nullptr, QStringLiteral("正在保存未读聊天…"));
    note->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    Utils::SetWidgetStyleSheet(note, QStringLiteral(":/res/skin/main.qss"));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        note->move(screen->availableGeometry().center() - note->rect().center());
    }
    note->show();
    filer->finish(ChatFiler::QUIT_WAIT_MS);
    if (note) {
        note->close();
    }
}
