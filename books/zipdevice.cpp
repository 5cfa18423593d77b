/*
 * Lets minizip work on an open QIODevice through its table of file callbacks. zipDeviceFunctions
 * stores the device as the table's opaque pointer; openDevice hands that pointer back as the
 * stream, and the read, write, tell and seek callbacks cast it back and act on it. The device must
 * therefore stay alive and open for as long as a zip handle uses the table.
 */
#include "books/zipdevice.h"

#include <QIODevice>

namespace {

QIODevice* deviceOf(voidpf stream)
{
    return static_cast<QIODevice*>(stream);
}

voidpf ZCALLBACK openDevice(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong ZCALLBACK readDevice(voidpf, voidpf stream, void* buffer, uLong size)
{
    const qint64 read = deviceOf(stream)->read(static_cast<char*>(buffer), qint64(size));
    // QIODevice reports an error as -1, which would become a huge count once made unsigned.
    return read < 0 ? 0 : uLong(read);
}

// Writes everything or fails: a short write is retried, so that a failure is the one that
// carries the system's reason.
uLong ZCALLBACK writeDevice(voidpf, voidpf stream, const void* buffer, uLong size)
{
    const char* bytes = static_cast<const char*>(buffer);
    uLong done = 0;
    while (done < size) {
        const qint64 written = deviceOf(stream)->write(bytes + done, qint64(size - done));
        // Zero ends the loop too: a device that accepts nothing would keep it running forever.
        if (written <= 0) {
            break;
        }
        done += uLong(written);
    }
    return done;
}

ZPOS64_T ZCALLBACK tellDevice(voidpf, voidpf stream)
{
    return ZPOS64_T(deviceOf(stream)->pos());
}

long ZCALLBACK seekDevice(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    QIODevice* device = deviceOf(stream);
    qint64 position = qint64(offset);
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        position += device->pos();
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        position += device->size();
    }
    return device->seek(position) ? 0 : -1;
}

int ZCALLBACK closeDevice(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK deviceError(voidpf, voidpf)
{
    return 0;
}

} // namespace

zlib_filefunc64_def zipDeviceFunctions(QIODevice* device)
{
    zlib_filefunc64_def functions;
    functions.zopen64_file = openDevice;
    functions.zread_file = readDevice;
    functions.zwrite_file = writeDevice;
    functions.ztell64_file = tellDevice;
    functions.zseek64_file = seekDevice;
    functions.zclose_file = closeDevice;
    functions.zerror_file = deviceError;
    functions.opaque = device;
    return functions;
}
