#pragma once
// A text file for the TXT import that is a named pipe: the import's read of it waits until
// the test has written the text and closed the pipe, as the read of a large file on a slow
// disk does; the test decides when the read ends, not the machine's speed.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TxtPipe
{
public:
    // Makes the pipe at path, which must not exist yet.
    explicit TxtPipe(const QString& path)
        : path(QFile::encodeName(path))
        , made(::mkfifo(this->path.constData(), 0600) == 0)
    {
    }
    // A reader still waiting (a test that failed before feeding it) is let go with a byte
    // no text file holds, so its import makes no book.
    ~TxtPipe()
    {
        if (made && !fed) {
            feed(QByteArray(1, '\0'), 1000);
        }
    }
    TxtPipe(const TxtPipe&) = delete;
    TxtPipe& operator=(const TxtPipe&) = delete;

    bool isMade() const { return made; }

    // Writes bytes to the reader, which must have opened the pipe within timeoutMs, and
    // closes the pipe; false when no reader came or the bytes could not all be written.
    bool feed(const QByteArray& bytes, int timeoutMs = 20000)
    {
        // Opening for writing without a reader fails at once (ENXIO) instead of waiting.
        const QDeadlineTimer deadline(timeoutMs);
        int fd = -1;
        while ((fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO
               && !deadline.hasExpired()) {
            QThread::msleep(10);
        }
        if (fd < 0) {
            return false;
        }
        fed = true;
        // The reader drains the pipe as it fills: plain blocking writes.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t now = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (now < 0 && errno == EINTR) {
                continue;
            }
            if (now <= 0) {
                break;
            }
            written += now;
        }
        ::close(fd);
        return written == bytes.size();
    }

private:
    const QByteArray path;
    const bool made;
    bool fed = false;
};
