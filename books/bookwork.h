#pragma once

#include <QSharedPointer>
#include <QString>

#include <functional>

class OneBook;
class QObject;

// A piece of work on a book's file: a pool job, a thread of its own, a job that waits for
// the service. Made where the work is started and moved into it, it counts from that
// moment until its last copy goes, so a close coming between the start and the run still
// sees it. Closing a file's connections (closeWhenIdle, behind OneBook::close and the
// destructors) waits for the work counted on that file, since a connection closed under a
// running statement takes the program down.
//
// The count is kept per file path, as the connection pool keys its connections. A work
// holds its book: a book is never released while work of it runs; the thread that lets it
// go last never waits for itself. Work on a file no book holds yet (a file being made or
// copied in) counts by its path from before the file exists.
//
// The objects of a file (BookDaoMaster, one per OneBook) are counted too: releasing one, on
// any thread, closes the file's connections only once no other object of that path and no
// work on it remain; the last of the two to go closes them. Statements on the GUI thread
// are not counted, so only an explicit close (OneBook::close) takes connections another
// object may use, and it does so on the GUI thread or on a file no other object knows.
//
// Any thread.
class BookWork
{
public:
    // How long a close waits for the work on its file before it refuses: longer than a
    // statement waits for another connection's lock (DBUtil) and then fails.
    static constexpr int CLOSE_WAIT_MS = 60000;
    // How long a close on the GUI thread waits before the wait note shows.
    static constexpr int NOTE_DELAY_MS = 1000;

    // Counts nothing.
    BookWork() = default;
    // Counts work on book's file from now on; a null book counts nothing.
    explicit BookWork(const QSharedPointer<OneBook>& book);
    // Counts work on the file at path from now on, held by no book (a file being made).
    explicit BookWork(const QString& path);

    // Ends this copy's part early; the work ends when no copy is left.
    void end() { held.reset(); }

    // Whether work on file runs.
    static bool isRunning(const QString& file);
    // Once no work on file runs, closes every thread's connection to it
    // (DBUtil::removeDatabase); true then. Waits at most waitMs: on the GUI thread in an
    // event loop (the work may need that thread, and the window keeps painting) with the
    // wait note shown after NOTE_DELAY_MS, elsewhere blocked. False, with nothing closed,
    // when work still runs then, or when the GUI thread's loops are told to end meanwhile
    // (the GUI thread never blocks in the wait). Slots may run during a GUI wait: guard
    // what may go.
    static bool closeWhenIdle(const QString& file, int waitMs = CLOSE_WAIT_MS);

    // Runs done on the GUI thread once no work on file runs: posted at once when none runs
    // now, else when the last work ends. Dropped when context (a GUI object) goes first. Work may
    // start again before done runs: done checks what it needs (closeWhenIdle(file, 0)).
    static void whenIdle(const QString& file, QObject* context, std::function<void()> done);

    // A BookDaoMaster of file came or went (see the class comment).
    static void objectMade(const QString& file);
    static void objectReleased(const QString& file);

    // Shows the wait note and returns what takes it away again; set once by the program.
    using WaitNote = std::function<std::function<void()>()>;
    static void setWaitNote(WaitNote note);

private:
    struct Count;
    QSharedPointer<Count> held;
};
