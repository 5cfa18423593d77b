/*
 * Encodes a text with libqrencode and paints the resulting module grid, stretched to the size
 * asked for, into a pixmap.
 */
#include "shell/qrcodeutil.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

QPixmap QRCodeUtil::encodeString(const char* text, int width, int height, int margin)
{
    if (!text || *text == '\0' || width <= 0 || height <= 0 || margin < 0) {
        return QPixmap();
    }
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString(text, 0, QRecLevel(EC_LEVEL_M), QR_MODE_8, 1), QRcode_free);
    if (!code) {
        return QPixmap();
    }
    const int modules = code->width;
    // The border counts as modules: 21 modules with margin 2 in 110 pixels give 110 / 25 = 4.4, so
    // module 0 covers pixels 9 to 12 and module 1 starts at 13.
    const double scaleX = double(width) / (modules + 2 * margin);
    const double scaleY = double(height) / (modules + 2 * margin);

    QPixmap pixmap(width, height);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Module edges at rounded positions: neighbouring modules meet without seams.
    const auto edgeX = [&](int module) { return qRound((margin + module) * scaleX); };
    const auto edgeY = [&](int module) { return qRound((margin + module) * scaleY); };
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Each module is one byte, row by row; its lowest bit tells dark from light, the
            // others carry encoder details.
            if (code->data[y * modules + x] & 1) {
                painter.drawRect(QRect(QPoint(edgeX(x), edgeY(y)), QPoint(edgeX(x + 1) - 1, edgeY(y + 1) - 1)));
            }
        }
    }
    return pixmap;
}
