#pragma once

#include <QSharedPointer>
#include <QString>

#include <functional>

class OneBook;

// A piece of work on a book's file: a pool job, a thread of its own, a job that waits for
// the service. Made where the work is started and moved into it, it counts from that
// moment until its last copy goes, so a close coming between the start and the run still
// sees it. Closing a file's connections (closeWhenIdle, behind OneBook::close and the
// destructors) waits for the work counted on that file, since a connection closed under a
// running statement takes the program down.
//
// The count is kept per file path, as the connection pool keys its connections. A work
// holds its book: a book is never released, and so never closed by its destructor, while
// work of it runs; the thread that lets it go last never waits for itself.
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

    // Ends this copy's part early; the work ends when no copy is left.
    void end() { held.reset(); }

    // Whether work on file runs.
    static bool isRunning(const QString& file);
    // Once no work on file runs, closes every thread's connection to it
    // (DBUtil::removeDatabase); true then. Waits at most waitMs: on the GUI thread in an
    // event loop (the work may need that thread, and the window keeps painting) with the
    // wait note shown after NOTE_DELAY_MS, elsewhere blocked. False, with nothing closed,
    // when work still runs then. Slots may run during a GUI wait: guard what may go.
    static bool closeWhenIdle(const QString& file, int waitMs = CLOSE_WAIT_MS);

    // Shows the wait note and returns what takes it away again; set once by the program.
    using WaitNote = std::function<std::function<void()>()>;
    static void setWaitNote(WaitNote note);

private:
    struct Count;
    QSharedPointer<Count> held;
};
