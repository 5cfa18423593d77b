#include "app/programparts.h"

#include "bookshelf/bookshelfpage.h"
#include "catalogue/cataloguepanel.h"
#include "core/logfile.h"
#include "core/threadpool.h"
#include "editor/writingpage.h"
#include "pk/pkroompage.h"
#include "service/cloudutil.h"
#include "social/messagepage.h"
#include "social/userpages.h"

#include <QApplication>

void setUpProgramParts(QApplication& app)
{
    qInstallMessageHandler(customMessageHandler);
    CloudUtil::initDefault(&app);
    ThreadPool::raiseGlobalPool();
    // The main window's book tabs show the writing pages, with the catalogue beside.
    registerWritingPage();
    registerCataloguePanel();
    // The home page shows the user's books.
    registerBookshelf();
    // The home page shows the conversations and system notices, and the PK rooms.
    registerMessagePage();
    registerPkRoom();
    // Its user panel and its rankings page.
    registerUserPages();
}
