/*
 * Prepares the data of zip entries and writes it into a minizip handle. EntryPacker::pack records
 * checksum and plain size, then compresses with its one reused deflate state or keeps the bytes as
 * they are; writePackedEntry later opens, fills and closes an entry as the PackedEntry says.
 */
#include "books/zipentry.h"

#include <zip.h>

EntryPacker::EntryPacker()
{
    // Negative window bits give raw deflate data, without the zlib header and trailer, as a zip
    // entry holds it.
    ready = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

EntryPacker::~EntryPacker()
{
    if (ready) {
        deflateEnd(&stream);
    }
}

bool EntryPacker::pack(const QByteArray& bytes, bool deflate, PackedEntry& entry)
{
    entry.crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
    entry.size = bytes.size();
    entry.deflated = deflate;
    if (!deflate) {
        entry.data = bytes;
        return true;
    }
    // The reset also zeroes total_out, which gives this entry's length below.
    if (!ready || deflateReset(&stream) != Z_OK) {
        return false;
    }
    entry.data.resize(qsizetype(deflateBound(&stream, uLong(bytes.size()))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(entry.data.data());
    stream.avail_out = uInt(entry.data.size());
    if (::deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        return false;
    }
    entry.data.resize(qsizetype(stream.total_out));
    return true;
}

EntryFailure writePackedEntry(void* zip, const QString& name, const PackedEntry& entry)
{
    // The 32-bit call writes no zip64 extra field; a deflated entry goes in raw, as packed.
    if (zipOpenNewFileInZip2(zip, name.toLocal8Bit().constData(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                             entry.deflated ? Z_DEFLATED : 0, entry.deflated ? Z_DEFAULT_COMPRESSION : 0,
                             entry.deflated ? 1 : 0)
        != ZIP_OK) {
        return EntryFailure::Open;
    }
    if (zipWriteInFileInZip(zip, entry.data.constData(), unsigned(entry.data.size())) != ZIP_OK) {
        zipCloseFileInZip(zip);
        return EntryFailure::Write;
    }
    // minizip sees a raw entry only in compressed form, so plain size and checksum must be handed
    // over here.
    const int closed = entry.deflated ? zipCloseFileInZipRaw(zip, uLong(entry.size), uLong(entry.crc))
                                      : zipCloseFileInZip(zip);
    return closed == ZIP_OK ? EntryFailure::None : EntryFailure::Close;
}
