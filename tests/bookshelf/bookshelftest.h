#pragma once
// Helpers of the bookshelf tests: the signed-in user's books made with a chosen group,
// times and file name, books of a temporary folder with a red cover, and a recorder of
// event posts.

#include "books/bookmanager.h"
#include "books/bookwork.h"
#include "books/onebook.h"
#include "bookshelf/booklistwidget.h"
#include "core/bus.h"
#include "shell/basedialog.h"
#include "tests/books/booktest.h"
#include "shell/loadingdialog.h"
#include "store/dbutil.h"
#include "tests/catalogue/paneltest.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QFileInfo>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace ShelfTest {

inline constexpr qint64 USER = 7;

// A book of the signed-in user stored as <fileName>.gvb in the user's folder, with the
// given group and times (minutes after a fixed start); returns its path. The book is
// closed again: the shelf opens its own.
inline QString makeBook(const QString& fileName, const QString& name, const QString& group, int updatedMinute,
                        int createdMinute)
{
    useTestKey();
    const QSharedPointer<OneBook> book =
        BookManager::createOneBook(name, USER, QImage(), group, false, 0, QString(), QString());
    if (!book) {
        return QString();
    }
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    book->setUpdatedAt(start.addSecs(60 * updatedMinute));
    book->setCreatedTime(start.addSecs(60 * createdMinute));
    const QString made = book->getFile()->fileName();
    const QString path = QFileInfo(made).dir().filePath(fileName + QStringLiteral(".gvb"));
    book->close();
    DBUtil::removeDatabase(made);
    return QFile::rename(made, path) ? path : QString();
}

inline const QColor COVER_RED(220, 20, 20);

// A book of the temporary folder with that name, chapters of that many words in total and
// a plain red cover.
inline QSharedPointer<OneBook> makeBook(FreshBookFile& files, const QString& name, int words)
{
    const QSharedPointer<OneBook> book = files.open();
    book->setBookName(name);
    QImage cover(120, 160, QImage::Format_RGB32);
    cover.fill(COVER_RED);
    book->setBookImage(cover);
    const qint64 sub = addSub(*book, QStringLiteral("第一卷"));
    const qint64 chapter = addChapter(*book, sub, QStringLiteral("第一章"));
    book->getMaster().execSql(QStringLiteral("update GvChapter set count=? where id=?"), {words, chapter});
    book->setProgress(QStringLiteral("第一章"));
    book->getAllWordCount(true);
    return book;
}

// Marks the book busy with an upload at that progress and message.
inline void makeBusy(const QSharedPointer<OneBook>& book, float progress, const QString& message)
{
    book->updateItemData([&](BookItemData& data) {
        data.busy = true;
        data.operation = QStringLiteral("上传云端");
        data.progress = progress;
        data.message = message;
    });
}

// A shown bookshelf in host whose first load has ended; null when it did not end.
inline BookListWidget* newShelf(QWidget* host)
{
    auto* page = new BookListWidget(host);
    page->resize(host->size());
    page->show();
    if (!QTest::qWaitFor([page] { return !page->findChild<LoadingDialog*>() && !page->getGroups().isEmpty(); })) {
        return nullptr;
    }
    return page;
}

// The shelf's book of that name, else null.
inline QSharedPointer<OneBook> shelfBook(BookListWidget* page, const QString& name)
{
    for (const BookGroup& group : page->getGroups()) {
        for (const QSharedPointer<OneBook>& book : group.books) {
            if (book->getBookName() == name) {
                return book;
            }
        }
    }
    return {};
}

// Removes everything in the folder of book files, the books' connections first (once no
// work on them runs).
inline void emptyBookFolder(const QString& folder)
{
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = QDir(folder).filePath(name);
        BookWork::closeWhenIdle(path);
        QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
    }
}

// The book message as the file holds it, read through a connection of its own.
inline QString fileMsg(const QString& file, const QString& key)
{
    return rawSql(file, QStringLiteral("select value from GvBookMsg where name = '%1'").arg(key)).value(0);
}

// Starts "云端同步" and waits for the run's end.
inline bool runSync(BookListWidget* page)
{
    auto* button = page->findChild<QPushButton*>(QStringLiteral("cloudSync"));
    button->click();
    return !button->isEnabled() && QTest::qWaitFor([button] { return button->isEnabled(); }, 60000);
}

// Selects the tile of that row, as a click would.
inline void select(BookListWidget* page, int row)
{
    auto* view = page->findChild<QListView*>(QStringLiteral("bookListView"));
    view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

// The names of the shown books in list order.
inline QStringList shownNames(const BookListWidget& page)
{
    QStringList names;
    const QAbstractItemModel* model = page.findChild<QListView*>(QStringLiteral("bookListView"))->model();
    for (int row = 0; model && row < model->rowCount(); ++row) {
        names << model->index(row, 0).data(Qt::UserRole).value<QSharedPointer<OneBook>>()->getBookName();
    }
    return names;
}

// Answers the in-window questions over host as they come, in order: sure or cancel. The
// answers not given yet.
inline std::shared_ptr<QList<bool>> answerQuestions(QWidget* host, const QList<bool>& answers)
{
    auto* timer = new QTimer(host);
    auto left = std::make_shared<QList<bool>>(answers);
    QObject::connect(timer, &QTimer::timeout, host, [host, timer, left] {
        for (BaseDialog* ask : host->findChildren<BaseDialog*>()) {
            if (ask->isVisible() && !ask->property("answered").toBool() && !left->isEmpty()) {
                ask->setProperty("answered", true);
                left->takeFirst() ? ask->accept() : ask->reject();
            }
        }
        if (left->isEmpty()) {
            timer->deleteLater();
        }
    });
    timer->start(10);
    return left;
}

// Another program's hold on a book file through a connection of its own: a read keeps
// writers from committing, an exclusive lock keeps readers out too.
class FileHold
{
public:
    enum Kind { Read, Exclusive };

    ~FileHold() { release(); }

    bool take(const QString& path, Kind kind)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), NAME);
        db.setDatabaseName(path);
        if (!db.open()) {
            return false;
        }
        query = QSqlQuery(db);
        return query.exec(kind == Exclusive ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("BEGIN"))
               && query.exec(QStringLiteral("SELECT count(*) FROM GvBookMsg")) && query.next();
    }
    void release()
    {
        if (!QSqlDatabase::contains(NAME)) {
            return;
        }
        query.finish();
        query.exec(QStringLiteral("COMMIT"));
        query = QSqlQuery();
        QSqlDatabase::database(NAME, false).close();
        QSqlDatabase::removeDatabase(NAME);
    }

private:
    inline static const QString NAME = QStringLiteral("another-program");
    QSqlQuery query;
};

// 删除书籍 of the page's selected book while work on its file waits behind hold: once the
// questions over host are answered with answers, reach runs (what the user or the program
// does during the deletion's wait), then hold ends. True once hold has ended.
inline bool deleteWhileHeld(BookListWidget* page, QWidget* host, const QList<bool>& answers, FileHold& hold,
                            const std::function<void()>& reach)
{
    const std::shared_ptr<QList<bool>> left = answerQuestions(host, answers);
    enum Step { Asking, Reached, Released };
    Step step = Asking;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, page, [&] {
        if (step == Asking && left->isEmpty() && !host->findChild<BaseDialog*>()) {
            step = Reached;
            reach();
        } else if (step == Reached) {
            hold.release();
            step = Released;
        }
    });
    during.start(10);
    page->onDeleteBook();
    return QTest::qWaitFor([&step] { return step == Released; });
}

// Whether a thread other than this one has a connection to the file open.
inline bool poolConnectionTo(const QString& path)
{
    const QString own = path + QLatin1Char('-') + QString::number(qintptr(QThread::currentThreadId()));
    const QStringList names = QSqlDatabase::connectionNames();
    return std::any_of(names.cbegin(), names.cend(), [&](const QString& name) {
        return name.startsWith(path + QLatin1Char('-')) && name != own;
    });
}

// The warnings of Qt's SQL layer about a connection closed under a statement, caught once
// catchStillInUse is installed as the message handler.
inline QStringList stillInUse;

inline void catchStillInUse(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QStringLiteral("is still in use"))) {
        stillInUse << text;
    }
    qt_message_output(type, context, text);
}

// Remembers the posts of some events: how many, and the book of the last one.
class EventRecorder : public QObject
{
    Q_OBJECT
public:
    explicit EventRecorder(const QList<int>& events) { EventBus::getDefault()->subscribe(this, events); }
    ~EventRecorder() override { EventBus::getDefault()->unsubscribe(this, {}); }
    QHash<int, int> count;
    QHash<int, QSharedPointer<OneBook>> lastBook;
    QHash<int, QString> lastText;

public slots:
    void onEventBus(int event, void* msg)
    {
        ++count[event];
        if (event == EVENT_BOOK_LIST_CHANGED) {
            const QString* group = Bus::payload<EVENT_BOOK_LIST_CHANGED>(msg);
            lastText[event] = group ? *group : QString();
        } else if (event == EVENT_OPEN_BOOK || event == EVENT_RECENT_BOOK_CHANGED) {
            const QSharedPointer<OneBook>* book = event == EVENT_OPEN_BOOK ? Bus::payload<EVENT_OPEN_BOOK>(msg)
                                                                             : Bus::payload<EVENT_RECENT_BOOK_CHANGED>(msg);
            lastBook[event] = book ? *book : QSharedPointer<OneBook>();
        }
    }
};

} // namespace ShelfTest
