#pragma once

#include <QByteArray>
#include <QString>

class QMimeData;

// The mark a list model puts on the drags it starts, so that its drops take only those:
// a drag from another view or another program, even one carrying the same formats,
// cannot reorder the book. Each token is random and lives as long as its model.
class DragToken
{
public:
    DragToken();

    // Adds the token to data under FORMAT.
    void stamp(QMimeData* data) const;
    // Whether data carries this token.
    bool matches(const QMimeData* data) const;

    static const QString FORMAT;

private:
    QByteArray token;
};
