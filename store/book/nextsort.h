#pragma once

#include <QObject>

// A row of a list linked through a "next" column (volumes of a book, chapters of a
// volume). Numbers read from unset or non-numeric values are 0.
class NextSort : public QObject
{
public:
    explicit NextSort(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    virtual qint64 sortId() const = 0;
    // The id of the row that follows this one; -1 for the last row.
    virtual qint64 sortNextId() const = 0;
    // Kind of the row: rows of kind 1 are placed first.
    virtual int sortKind() const = 0;
};
