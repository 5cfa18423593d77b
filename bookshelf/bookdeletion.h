#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTimer>

class OneBook;

// A move of a book to the recycle bin (删除书籍) once the author has answered its questions:
// a job of its book like the others. From its start the book's status record says busy with
// OPERATION, so everything that asks the busy guard (opening it, a second delete, cloud
// actions, exports, the whole-shelf run) is refused, and an end or a sign-out waits for it.
//
// The move runs on the GUI thread once no work on the book's file runs (BookWork::whenIdle),
// without a nested event loop: a writing page still open on the book refuses it, work
// started meanwhile is waited for again, and work that outlasts BookWork::CLOSE_WAIT_MS from
// the start refuses it too. A refused move gives the record back as it was. After a move the
// cloud copy, when the author asked for that (a cloud id above 0), is deleted, and the job
// ends with the service's answer: moved() and finished() come exactly once each, in that
// order, and the job deletes itself after finished().
//
// The cloud deletion asked for is written into the book (OneBook::setCloudDeletePending)
// before the file moves, and an older one the author no longer asks for is cleared; when
// that write fails, the move is refused with the store's reason. So a deletion cut after
// the move (the program killed, the service refusing) is still known in the recycle bin:
// resumeCloud() sends it again for such a recycled book. A confirmed deletion clears the
// mark in the recycled file.
//
// isRunning() tells, by path, whether a deletion of a book file is under way: the recycle
// bin refuses its actions on the file until then. GUI thread only.
class BookDeletion : public QObject
{
    Q_OBJECT
public:
    // The job's name in the status record and in the busy texts.
    static const QString OPERATION;

    // Marks the book busy and starts the job; cloudId above 0 deletes that cloud book after
    // the move.
    BookDeletion(const QSharedPointer<OneBook>& book, qint64 cloudId, QObject* parent);
    ~BookDeletion() override;

    // Looks for the move now or once the work on the file ends; call once the book's
    // writing page was asked to close.
    void start();
    // For a book already in the recycle bin (book is its recycled file) whose cloud
    // deletion was not confirmed: sends it again (no move, no moved()).
    void resumeCloud();

    const QSharedPointer<OneBook>& book() const { return deleted; }
    const QString& bookName() const { return name; }
    qint64 cloudId() const { return cloud; }
    // Whether the file went to the recycle bin.
    bool isMoved() const { return fileMoved; }
    // Why the move was refused: "此书籍仍被打开中", or the store's reason when the cloud
    // deletion's mark could not be written.
    const QString& refusal() const { return refusedWhy; }

    // Whether a deletion of the book whose file (or whose file in the recycle bin) is at
    // path runs.
    static bool isRunning(const QString& path);

signals:
    // The file is in the recycle bin (true), or the move was refused and nothing moved.
    void moved(bool ok);
    // The job is over: after a refused move at once, else after the cloud answer (cloudOk
    // and its message; true without a cloud deletion).
    void finished(bool cloudOk, const QString& message);

private:
    enum class State { Waiting, Moved, Done };

    void tryMove();
    void deleteCloud();
    // Writes the mark of the cloud deletion asked for, or clears an older one; false, with
    // the store's reason in refusedWhy, when the file does not hold it.
    bool markCloud();
    // The recycled file holds no mark of this deletion any more (its cloud book is gone).
    void clearMark();
    void refuse(const QString& why);
    void finish(bool cloudOk, const QString& message);

    const QSharedPointer<OneBook> deleted;
    const QString name;
    const QString path;
    const qint64 cloud;
    State state = State::Waiting;
    bool fileMoved = false;
    // The cloud deletion is written into the book.
    bool cloudMarked = false;
    // Only the cloud deletion of a recycled book runs (resumeCloud).
    bool resumed = false;
    // Refuses the move when the work on the file outlasts the close's wait.
    QTimer deadline;
    QString refusedWhy;
    // The record before the job, given back when the move is refused.
    QString operationBefore;
    QString errorBefore;
};
