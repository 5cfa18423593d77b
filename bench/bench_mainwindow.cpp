// Workloads of the main window: asking every widget of 20 open books whether the window
// may close, and switching a window with 30 writing pages to the night skin and back.
// The writing pages stand in for the editor's: a page of about the widgets one holds.
#include "bench.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "core/bus.h"
#include "core/ui/skinmanager.h"
#include "shell/mainwindow.h"
#include "shell/shellpages.h"
#include "widgets/initwidget.h"
#include "widgets/svgtoolbutton.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

namespace {

const QStringList ICONS = {":/res/svg/ic_undo.svg", ":/res/svg/ic_redo.svg", ":/res/svg/ic_copy.svg",
                           ":/res/svg/ic_typeset.svg", ":/res/svg/ic_font.svg", ":/res/svg/ic_save.svg"};

// A writing page of about `widgets` widgets: nested panels of SVG tool buttons and labels,
// with a few InitWidget panels that agree to close.
QWidget* makePage(QWidget* parent, int widgets)
{
    auto* page = new InitWidget(parent);
    auto* layout = new QGridLayout(page);
    int made = 1;
    int panelIndex = 0;
    while (made < widgets) {
        QWidget* panel = panelIndex % 5 == 0 ? new InitWidget(page) : new QWidget(page);
        auto* panelLayout = new QGridLayout(panel);
        ++made;
        for (int i = 0; i < 24 && made < widgets; ++i, ++made) {
            if (i % 2 == 0) {
                auto* button = new SvgToolButton(panel);
                button->setSvgFile(ICONS.at(i / 2 % ICONS.size()));
                button->setIconSize(QSize(20, 20));
                panelLayout->addWidget(button, i / 6, i % 6);
            } else {
                panelLayout->addWidget(new QLabel(QStringLiteral("第%1章").arg(i), panel), i / 6, i % 6);
            }
        }
        layout->addWidget(panel, panelIndex / 4, panelIndex % 4);
        ++panelIndex;
    }
    return page;
}

// A main window with that many open books, each page of about `widgets` widgets.
MainWindow* windowWithBooks(int books, int widgets, QList<QSharedPointer<OneBook>>& opened)
{
    ShellPages::setWritingPage(
        [widgets](const QSharedPointer<OneBook>&, QWidget* parent) { return makePage(parent, widgets); });
    auto* window = new MainWindow;
    window->show();
    for (int i = 0; i < books; ++i) {
        QSharedPointer<OneBook> book = BookManager::createOneBook(QStringLiteral("书%1").arg(i), 1, QImage(),
                                                                  QStringLiteral("默认分组"), true, 0, QString(),
                                                                  QString());
        opened << book;
        Bus::post<EVENT_OPEN_BOOK>(book);
    }
    QApplication::processEvents();
    return window;
}

int closeVetoWorkload(const BenchRun& run)
{
    QList<QSharedPointer<OneBook>> books;
    MainWindow* window = windowWithBooks(run.scale(20, 2), run.scale(500, 50), books);
    const int objects = int(window->findChildren<QObject*>().size());
    bool agreed = false;
    const double seconds = timed([&] { agreed = window->requireClose(); }, run.scale(10, 2));
    delete window;
    ShellPages::setWritingPage({});
    run.report(QStringLiteral("objects"), objects, QStringLiteral("objects"));
    run.report(QStringLiteral("require-close"), seconds * 1e3, QStringLiteral("ms"));
    return agreed ? 0 : 1;
}

int skinSwitchWorkload(const BenchRun& run)
{
    QList<QSharedPointer<OneBook>> books;
    // About 3,000 SVG buttons and labels over the 30 pages.
    MainWindow* window = windowWithBooks(run.scale(30, 2), run.scale(100, 30), books);
    const int widgets = int(window->findChildren<QWidget*>().size());
    window->grab();
    bool switched = true;
    const double toDark = timed(
        [&] {
            switched = SkinManager::ChangeSkin(QStringLiteral("dark")) && switched;
            window->grab();
            switched = SkinManager::ChangeSkin(QString()) && switched;
            window->grab();
        },
        run.scale(3, 1));
    delete window;
    ShellPages::setWritingPage({});
    run.report(QStringLiteral("widgets"), widgets, QStringLiteral("widgets"));
    run.report(QStringLiteral("switch-and-back"), toDark * 1e3, QStringLiteral("ms"));
    return switched ? 0 : 1;
}

} // namespace

GV_BENCH("close-veto", "asking every widget of a main window with 20 open books of 500 widgets whether it may close",
         closeVetoWorkload);
GV_BENCH("skin-switch", "a main window with 30 writing pages to the night skin and back, with the first repaint",
         skinSwitchWorkload);
