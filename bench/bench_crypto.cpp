// Workloads of the byte utilities over a generated book of Chinese text: AES-256-CBC as
// chapter saves and sync use it, gzip as the cloud text uses it, and MD5 fingerprints;
// gzip and MD5 are set against the machine's own tools on the same bytes.
#include "bench.h"
#include "benchbytes.h"

#include "core/aesengine.h"
#include "core/encryptutil.h"
#include "core/gziputil.h"
#include "core/qaesencryption.h"

#include <functional>

namespace {

// Runs the byte utilities over generated chapters, reports their throughput and returns 0 only if
// the results hold up. AES and gzip are checked by a round trip back to the input, MD5 only by the
// length of its digests. The gzip and MD5 workloads also time command-line tools on the book's
// file, so they stop early when it has no path. This key, 32 bytes for AES-256, serves both the
// utility calls and the directly built engine.
const QByteArray KEY = "bench-key-of-thirty-two-bytes-ok";

int aesWorkload(const BenchRun& run)
{
    const QList<QByteArray> book = makeBook(run.scale(3000, 3));
    const qsizetype bytes = totalSize(book);
    // Each cipher text is dropped at once, as a chapter save drops it once written.
    qsizetype cipherBytes = 0;
    const double encrypt = timed([&] {
        for (const QByteArray& chapter : book) {
            // The sum keeps growing if the timed work is repeated, so it is only tested for being
            // above zero and never compared with an exact size.
            cipherBytes += EncryptUtil::encryptAES(KEY, chapter).size();
        }
    });
    // A second, untimed pass keeps the cipher texts, which both the decryption below and the table
    // engine need.
    QList<QByteArray> ciphers;
    for (const QByteArray& chapter : book) {
        ciphers << EncryptUtil::encryptAES(KEY, chapter);
    }
    bool same = cipherBytes > 0;
    const double decrypt = timed([&] {
        for (int i = 0; i < book.size(); ++i) {
            // The call stands left of && so that every chapter is decrypted even after a mismatch;
            // with same first, one failure would skip the remaining work and shorten the time.
            same = EncryptUtil::decryptAES(KEY, ciphers[i]) == book[i] && same;
        }
    });
    run.report(QStringLiteral("aes-engine-hardware"), AesEngine::bestKind() == AesEngine::Hardware, QString());
    run.report(QStringLiteral("aes-encrypt"), megabytesPerSecond(bytes, encrypt), QStringLiteral("MB/s"));
    run.report(QStringLiteral("aes-decrypt"), megabytesPerSecond(bytes, decrypt), QStringLiteral("MB/s"));

    // The portable engine on the same chapters, padded as encryptAES pads them.
    const AesEngine tables(QAESEncryption::ExpandKey(QAESEncryption::AES_256, KEY), AesEngine::Tables);
    const QByteArray iv(16, 0);
    // Points into iv's own buffer, so iv must stay alive and unchanged while the engine uses it.
    const auto* vector = reinterpret_cast<const uchar*>(iv.constData());
    QList<QByteArray> blocks;
    for (const QByteArray& cipher : ciphers) {
        // Built from pointer and size to force a deep copy. A plain QByteArray copy would share
        // its data until data() detaches it, putting the copying inside the timed loop.
        blocks << QByteArray(cipher.constData(), cipher.size());
    }
    // One run each, as they work in place: decrypting the cipher texts and encrypting
    // them again must give the cipher texts back.
    const double tablesDecrypt = timed([&] {
        for (QByteArray& data : blocks) {
            // The length is given in 16-byte blocks: a cipher text of 112 bytes makes 7.
            tables.decryptCbc(reinterpret_cast<uchar*>(data.data()), data.size() / 16, vector);
        }
    }, 1);
    const double tablesEncrypt = timed([&] {
        for (QByteArray& data : blocks) {
            tables.encryptCbc(reinterpret_cast<uchar*>(data.data()), data.size() / 16, vector);
        }
    }, 1);
    // The padding is never stripped in between, so the blocks must match the cipher texts byte for
    // byte.
    same = same && blocks == ciphers;
    run.report(QStringLiteral("aes-tables-encrypt"), megabytesPerSecond(bytes, tablesEncrypt), QStringLiteral("MB/s"));
    run.report(QStringLiteral("aes-tables-decrypt"), megabytesPerSecond(bytes, tablesDecrypt), QStringLiteral("MB/s"));
    return same ? 0 : 1;
}

int gzipWorkload(const BenchRun& run)
{
    const BookOnDisk file(run);
    const QList<QByteArray>& book = file.chapters;
    const QByteArray& whole = file.whole;
    const QString packedPath = file.dir.filePath(QStringLiteral("book.txt.gz"));
    if (file.path.isEmpty()) {
        return 1;
    }

    QByteArray packed;
    const double compress = timed([&] { packed = GZipUtil::gzipCompress(whole); });
    const double compressTool = toolSeconds(QStringLiteral("gzip"), {"-6", "-c", "-n", file.path}, packedPath);
    bool ok = false;
    QByteArray unpacked;
    const double decompress = timed([&] { unpacked = GZipUtil::gzipUnCompress(packed, &ok); });
    // Unpacks the file that the gzip command above wrote, so the two tool runs must keep this
    // order.
    const double decompressTool = toolSeconds(QStringLiteral("zcat"), {packedPath}, file.dir.filePath("out.txt"));
    reportAgainstTool(run, QStringLiteral("gzip-compress"), whole.size(), compress, compressTool);
    reportAgainstTool(run, QStringLiteral("gzip-decompress"), whole.size(), decompress, decompressTool);
    // Packed size over original size: 0.4 would mean that the output takes 40% of the input, so
    // lower is better.
    run.report(QStringLiteral("gzip-ratio"), double(packed.size()) / whole.size(), QString());

    // Chapter by chapter, as the cloud text goes.
    QList<QByteArray> chapters;
    const double chapterCompress = timed([&] {
        // Starts each run with an empty list, so that chapters[i] belongs to book[i] and holds one
        // run's output.
        chapters.clear();
        for (const QByteArray& chapter : book) {
            chapters << GZipUtil::gzipCompress(chapter);
        }
    });
    // Starts from the whole-book result, so the final return covers both round trips.
    bool same = ok && unpacked == whole;
    const double chapterDecompress = timed([&] {
        for (int i = 0; i < book.size(); ++i) {
            same = GZipUtil::gzipUnCompress(chapters[i]) == book[i] && same;
        }
    });
    run.report(QStringLiteral("gzip-chapters-compress"), megabytesPerSecond(whole.size(), chapterCompress),
               QStringLiteral("MB/s"));
    run.report(QStringLiteral("gzip-chapters-decompress"), megabytesPerSecond(whole.size(), chapterDecompress),
               QStringLiteral("MB/s"));
    return same ? 0 : 1;
}

int md5Workload(const BenchRun& run)
{
    const BookOnDisk file(run);
    const QList<QByteArray>& book = file.chapters;
    const QByteArray& whole = file.whole;
    if (file.path.isEmpty()) {
        return 1;
    }

    QString digest;
    const double ours = timed([&] { digest = EncryptUtil::md5(whole); });
    const double tool = toolSeconds(QStringLiteral("md5sum"), {file.path}, file.dir.filePath("sum.txt"));
    reportAgainstTool(run, QStringLiteral("md5"), whole.size(), ours, tool);
    int chars = 0;
    const double chapters = timed([&] {
        // Reset in each run because the total is compared exactly below.
        chars = 0;
        for (const QByteArray& chapter : book) {
            chars += int(EncryptUtil::md5(chapter).size());
        }
    });
    run.report(QStringLiteral("md5-chapters"), megabytesPerSecond(whole.size(), chapters), QStringLiteral("MB/s"));
    // An MD5 digest is 16 bytes, or 32 hex digits, so 3,000 chapters must give 96,000 characters.
    return digest.size() == 32 && chars == 32 * book.size() ? 0 : 1;
}

} // namespace

GV_BENCH("aes", "AES-256-CBC encrypt and decrypt of a 15 MB book, chapter by chapter", aesWorkload);
GV_BENCH("gzip", "gzip compress and decompress of a 15 MB book, against gzip -6 and zcat", gzipWorkload);
GV_BENCH("md5", "MD5 of a 15 MB book, against md5sum", md5Workload);
