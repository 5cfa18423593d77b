#include "bookshelf/bookdeletion.h"

#include "books/bookmanager.h"
#include "books/bookwork.h"
#include "books/onebook.h"
#include "books/openbooks.h"
#include "core/bus.h"
#include "service/cloudrecords.h"
#include "service/cloudutil.h"

#include <QFile>
#include <QPointer>
#include <QSet>

namespace {

const QString RECYCLED_SUFFIX = QStringLiteral(".del");
// Work on the book's file did not end within the close's wait, or a page still holds it.
const QString STILL_OPEN = QStringLiteral("此书籍仍被打开中");

// The book files whose deletion runs, each under its own path and its recycled one.
QSet<QString>& runningPaths()
{
    static QSet<QString> paths;
    return paths;
}

} // namespace

const QString BookDeletion::OPERATION = QStringLiteral("移至回收站");

BookDeletion::BookDeletion(const QSharedPointer<OneBook>& book, qint64 cloudId, QObject* parent)
    : QObject(parent)
    , deleted(book)
    , name(book->getBookName())
    , path(book->getFile()->fileName())
    , cloud(cloudId)
{
    runningPaths() << path << path + RECYCLED_SUFFIX;
    const BookItemData before = book->getItemData();
    operationBefore = before.operation;
    errorBefore = before.errorText;
    book->updateItemData([](BookItemData& data) {
        data.operation = OPERATION;
        data.progress = 0;
        data.message.clear();
        data.errorText.clear();
        data.busy = true;
    });
    Bus::post<EVENT_BOOK_CLOUD_MSG>(book.data());
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, &BookDeletion::tryMove);
}

BookDeletion::~BookDeletion()
{
    runningPaths().remove(path);
    runningPaths().remove(path + RECYCLED_SUFFIX);
}

void BookDeletion::start()
{
    deadline.start(BookWork::CLOSE_WAIT_MS);
    BookWork::whenIdle(path, this, [this] { tryMove(); });
}

bool BookDeletion::isRunning(const QString& file)
{
    return runningPaths().contains(file);
}

void BookDeletion::tryMove()
{
    if (state != State::Waiting) {
        return;
    }
    // Looked at again just before the rename: a page may have opened meanwhile.
    if (OpenBooks::isOpen(deleted)) {
        refuse(STILL_OPEN);
        return;
    }
    // Work started since the last look: wait for it too, up to the deadline.
    if (BookWork::isRunning(path)) {
        if (deadline.isActive()) {
            BookWork::whenIdle(path, this, [this] { tryMove(); });
        } else {
            refuse(STILL_OPEN);
        }
        return;
    }
    // One write, run no longer than any other write of the window: no event runs meanwhile.
    if (!markCloud()) {
        refuse(refusedWhy);
        return;
    }
    // Nothing started since the look above: this thread ran nothing else meanwhile.
    if (!deleted->close(0)) {
        refuse(STILL_OPEN);
        return;
    }
    // Nothing runs between the close and the rename: both are on this thread, and every
    // other thread's work on the file is counted.
    if (!QFile(path).rename(path + RECYCLED_SUFFIX)) {
        refuse(STILL_OPEN);
        return;
    }
    state = State::Moved;
    fileMoved = true;
    deadline.stop();
    emit moved(true);
    if (cloud <= 0) {
        finish(true, QString());
        return;
    }
    deleteCloud();
}

bool BookDeletion::markCloud()
{
    // The book keeps the cloud deletion asked for wherever it goes, and no older one that
    // the author no longer asks for.
    if (cloud > 0) {
        cloudMarked = deleted->setCloudDeletePending(cloud, &refusedWhy);
        return cloudMarked;
    }
    return deleted->getCloudDeletePending() == 0 || deleted->setCloudDeletePending(0, &refusedWhy);
}

void BookDeletion::resumeCloud()
{
    resumed = true;
    state = State::Moved;
    fileMoved = true;
    cloudMarked = true;
    deleteCloud();
}

void BookDeletion::deleteCloud()
{
    // Sent with the session that confirmed it: a sign-out waits for this job.
    UploadBook record;
    record.setBookId(cloud);
    const QPointer<BookDeletion> self(this);
    CloudUtil::deleteUserBooks({record}, [self](bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (ok) {
            self->clearMark();
        }
        self->finish(ok, message);
    });
}

void BookDeletion::clearMark()
{
    // The recycle bin leaves the file alone until this job ends; a book moved now is read
    // from its new place, as its own object was closed before the move.
    const QSharedPointer<OneBook> recycled =
        resumed ? deleted : BookManager::openOneBook(QFile(path + RECYCLED_SUFFIX));
    if (recycled && recycled->getCloudDeletePending() == cloud) {
        recycled->setCloudDeletePending(0);
    }
}

void BookDeletion::refuse(const QString& why)
{
    state = State::Done;
    deadline.stop();
    refusedWhy = why;
    // The book stays where it is: no cloud deletion waits in it.
    if (cloudMarked) {
        deleted->setCloudDeletePending(0);
    }
    const QString operation = operationBefore;
    const QString error = errorBefore;
    deleted->updateItemData([&operation, &error](BookItemData& data) {
        data.operation = operation;
        data.errorText = error;
        data.busy = false;
    });
    emit moved(false);
    emit finished(true, QString());
    deleteLater();
}

void BookDeletion::finish(bool cloudOk, const QString& message)
{
    if (state == State::Done) {
        return;
    }
    state = State::Done;
    deleted->updateItemData([](BookItemData& data) { data.busy = false; });
    emit finished(cloudOk, message);
    deleteLater();
}
