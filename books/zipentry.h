#pragma once

#include <QByteArray>
#include <QString>

#include <zlib.h>

// A zip entry's data as the zip file stores it: compressed once, written into any number
// of zip files.
struct PackedEntry {
    QByteArray data;
    quint32 crc = 0;
    qint64 size = 0; // of the bytes before compression
    bool deflated = false;
};

// Packs entries with one raw-deflate state for all of them: a fresh state per entry (what
// minizip makes for each entry it compresses) costs more in allocation than the
// compression of a chapter page. One thread uses an instance.
class EntryPacker
{
public:
    EntryPacker();
    ~EntryPacker();
    EntryPacker(const EntryPacker&) = delete;
    EntryPacker& operator=(const EntryPacker&) = delete;

    // The bytes as an entry: deflated at the default level, or stored. False when
    // compression fails.
    bool pack(const QByteArray& bytes, bool deflate, PackedEntry& entry);

private:
    z_stream stream = {};
    bool ready = false;
};

// The step of writing an entry that failed.
enum class EntryFailure { None, Open, Write, Close };

// Writes a packed entry into an open minizip handle: no dates, attributes, extra field or
// comment.
EntryFailure writePackedEntry(void* zip, const QString& name, const PackedEntry& entry);
