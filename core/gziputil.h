#pragma once

#include <QByteArray>

// gzip streams through zlib: the cloud chapter text is compressed before encryption.
class GZipUtil
{
public:
    // Output limit of gzipUnCompress unless the caller asks for a tighter one.
    static constexpr qsizetype DEFAULT_MAX_SIZE = 64 * 1024 * 1024;

    // Empty for empty data (or when zlib cannot start).
    static QByteArray gzipCompress(const QByteArray& data);
    // Inflates one gzip stream to its end. ok (when given) tells whether the whole stream
    // was read: a cut or damaged stream, or output beyond maxSize, gives false and what
    // could be inflated so far (at most maxSize bytes). Empty data gives empty output and
    // true, as it is what gzipCompress makes of empty data.
    static QByteArray gzipUnCompress(const QByteArray& data, bool* ok = nullptr,
                                     qsizetype maxSize = DEFAULT_MAX_SIZE);
    // At least two bytes, starting 1F 8B.
    static bool isGzip(const QByteArray& data);
};
