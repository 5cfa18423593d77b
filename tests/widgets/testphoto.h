#pragma once

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

// A painted landscape (sky, hill, sun) standing in for a user's photo in pictures and
// image dialogs.
inline QPixmap testPhoto(const QSize& size)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(90, 160, 230));
    sky.setColorAt(1, QColor(250, 220, 160));
    painter.fillRect(pixmap.rect(), sky);
    painter.setBrush(QColor(60, 120, 60));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(-size.width() / 4, size.height() * 2 / 3, size.width() * 3 / 2, size.height()));
    painter.setBrush(QColor(250, 250, 200));
    painter.drawEllipse(QRect(size.width() * 2 / 3, size.height() / 8, size.width() / 6, size.width() / 6));
    return pixmap;
}
