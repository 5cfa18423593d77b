#pragma once

#include <QSharedPointer>

#include <functional>

class OneBook;
class QObject;

// The books whose chapters are open in editors. A job that rewrites or moves a book's file
// (a pull from the cloud, the move to the recycle bin) asks here whether the book is open
// and has its editors store their typing first, without knowing the editors: each editor
// registers its book and a function that stores its typing for as long as it lives.
//
// GUI thread only.
class OpenBooks
{
public:
    OpenBooks() = delete;

    // Stores the holder's typing; false when it could not be stored (the holder showed
    // its own notice).
    using Flush = std::function<bool()>;

    // Registers holder as open on book until remove(holder); a holder registers once.
    static void add(const QObject* holder, const QSharedPointer<OneBook>& book, Flush flush);
    static void remove(const QObject* holder);

    // Whether a living holder has book open.
    static bool isOpen(const QSharedPointer<OneBook>& book);
    // Has every holder of book store its typing, in the order they registered; false at the
    // first that could not. A store may run nested event loops: a holder gone meanwhile is
    // skipped.
    static bool flush(const QSharedPointer<OneBook>& book);
};
