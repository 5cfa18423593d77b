/*
 * Draws 128 random bits, kept as 32 hexadecimal characters, to mark drags and recognise them on a
 * drop.
 */
#include "catalogue/dragtoken.h"

#include <QMimeData>
#include <QRandomGenerator>

const QString DragToken::FORMAT = QStringLiteral("application/x-gavrowrite-drag-source");

DragToken::DragToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    token = QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
}

void DragToken::stamp(QMimeData* data) const
{
    data->setData(FORMAT, token);
}

bool DragToken::matches(const QMimeData* data) const
{
    // QMimeData gives an empty array for an absent format, so unstamped data fails.
    return data && data->data(FORMAT) == token;
}
