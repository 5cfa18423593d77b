#pragma once

#include <QPixmap>

// QR codes for the scan login, through libqrencode. GUI thread only (pixmaps).
class QRCodeUtil
{
public:
    // Error correction of the codes made here.
    static constexpr int EC_LEVEL_M = 1; // QR_ECLEVEL_M

    // The UTF-8 text as a QR code (error correction M, 8-bit mode) drawn black on white
    // into a pixmap of width x height, with a light border margin modules wide around the
    // code; the modules are spread over the whole pixmap. Null when the text is empty or
    // too long for a QR code, or the size leaves no room.
    static QPixmap encodeString(const char* text, int width, int height, int margin);
};
