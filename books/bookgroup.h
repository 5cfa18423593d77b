#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>

class OneBook;

// One group of the bookshelf as the bookshelf keeps it in memory. The bookshelf owns the
// list; the book files manager only reads it to reuse books that are already open.
struct BookGroup {
    QString name;                       // empty for the default group
    QList<QSharedPointer<OneBook>> books; // open books of the group, in display order
};
