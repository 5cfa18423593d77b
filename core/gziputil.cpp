#include "core/gziputil.h"

#include <zlib.h>

namespace {

constexpr int CHUNK = 4096;
constexpr int GZIP_WINDOW_BITS = 31;  // 32 KB window with the gzip wrapper
constexpr int MEMORY_LEVEL = 8;

// zlib counts in uInt: larger inputs are fed in slices.
constexpr qsizetype MAX_SLICE = 1 << 30;

void feed(z_stream& stream, const QByteArray& data, qsizetype& offset)
{
    if (stream.avail_in == 0 && offset < data.size()) {
        const qsizetype slice = qMin(MAX_SLICE, data.size() - offset);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData() + offset));
        stream.avail_in = uInt(slice);
        offset += slice;
    }
}

} // namespace

QByteArray GZipUtil::gzipCompress(const QByteArray& data)
{
    if (data.isEmpty()) {
        return QByteArray();
    }
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GZIP_WINDOW_BITS, MEMORY_LEVEL,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return QByteArray();
    }
    QByteArray result;
    result.reserve(qsizetype(deflateBound(&stream, uLong(data.size()))));
    qsizetype offset = 0;
    Bytef chunk[CHUNK];
    int rc;
    do {
        feed(stream, data, offset);
        stream.next_out = chunk;
        stream.avail_out = CHUNK;
        rc = deflate(&stream, offset < data.size() ? Z_NO_FLUSH : Z_FINISH);
        result.append(reinterpret_cast<const char*>(chunk), CHUNK - qsizetype(stream.avail_out));
    } while (rc == Z_OK);
    deflateEnd(&stream);
    return result;
}

QByteArray GZipUtil::gzipUnCompress(const QByteArray& data, bool* ok, qsizetype maxSize)
{
    if (ok) {
        *ok = data.isEmpty();
    }
    if (data.isEmpty()) {
        return QByteArray();
    }
    z_stream stream{};
    if (inflateInit2(&stream, GZIP_WINDOW_BITS) != Z_OK) {
        return QByteArray();
    }
    // Inflates straight into the result, which grows geometrically up to one byte past
    // the limit (that byte tells an over-long stream from one that fits exactly).
    const qsizetype limit = maxSize + 1;
    QByteArray result(qMin(limit, qMax<qsizetype>(CHUNK, 4 * data.size())), Qt::Uninitialized);
    qsizetype used = 0;
    qsizetype offset = 0;
    int rc;
    do {
        if (used == result.size()) {
            result.resize(qMin(limit, 2 * result.size()));
        }
        feed(stream, data, offset);
        const qsizetype room = qMin(MAX_SLICE, result.size() - used);
        stream.next_out = reinterpret_cast<Bytef*>(result.data() + used);
        stream.avail_out = uInt(room);
        // Z_BUF_ERROR means no progress was possible: the input ended inside the stream.
        rc = inflate(&stream, Z_NO_FLUSH);
        used += room - qsizetype(stream.avail_out);
    } while (rc == Z_OK && used < limit);
    inflateEnd(&stream);
    result.truncate(qMin(used, maxSize));
    if (ok) {
        *ok = rc == Z_STREAM_END && used <= maxSize;
    }
    return result;
}

bool GZipUtil::isGzip(const QByteArray& data)
{
    return data.size() >= 2 && uchar(data.at(0)) == 0x1f && uchar(data.at(1)) == 0x8b;
}
