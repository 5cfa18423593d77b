// Workload of the cloud chapter text encoding: every chapter of the generated 15 MB book
// encoded as an upload encodes it (gzip, AES-256-CBC, Base64) and decoded as a pull
// decodes it, set against gzip -6 with openssl enc -aes-256-cbc (Base64 too) on the
// whole book in the same run.
#include "bench.h"
#include "benchbooks.h"
#include "benchbytes.h"

#include "books/bookmanager.h"
#include "service/cloudmanager.h"

namespace {

int cloudEncodeWorkload(const BenchRun& run)
{
    useBenchKey();
    const BookOnDisk file(run);
    if (file.path.isEmpty()) {
        return 1;
    }
    const QList<QString> texts = [&file] {
        QList<QString> out;
        for (const QByteArray& chapter : file.chapters) {
            out << QString::fromUtf8(chapter);
        }
        return out;
    }();

    QList<QString> encoded;
    bool ok = true;
    const double encode = timed([&] {
        encoded.clear();
        QString text;
        QString error;
        for (const QString& chapter : texts) {
            ok = CloudManager::encryptText(chapter, &text, &error) && ok;
            encoded << text;
        }
    });
    const double decode = timed([&] {
        for (qsizetype i = 0; i < encoded.size(); ++i) {
            ok = CloudManager::decryptText(encoded.at(i)) == file.chapters.at(i) && ok;
        }
    });

    // The tools on the whole book: compress then encrypt, decrypt then decompress.
    const QString key = QString::fromLatin1(BookManager::SAVE_PASSWORD().toHex());
    const QString iv(32, QLatin1Char('0'));
    const QStringList cipher = {"enc", "-aes-256-cbc", "-K", key, "-iv", iv, "-base64", "-A", "-in"};
    const QString packed = file.dir.filePath(QStringLiteral("book.txt.gz"));
    const QString sealed = file.dir.filePath(QStringLiteral("book.enc"));
    const QString opened = file.dir.filePath(QStringLiteral("opened.gz"));
    const double gzip = toolSeconds(QStringLiteral("gzip"), {"-6", "-c", "-n", file.path}, packed);
    const double encrypt = gzip > 0 ? toolSeconds(QStringLiteral("openssl"), cipher + QStringList{packed}, sealed) : -1;
    const double decrypt =
        encrypt > 0 ? toolSeconds(QStringLiteral("openssl"), QStringList{"enc", "-d"} + cipher.mid(1) + QStringList{sealed},
                                  opened)
                    : -1;
    const double gunzip = decrypt > 0 ? toolSeconds(QStringLiteral("gzip"), {"-d", "-c", opened},
                                                     file.dir.filePath(QStringLiteral("out.txt")))
                                      : -1;

    const qsizetype bytes = file.whole.size();
    reportAgainstTool(run, QStringLiteral("cloud-encode"), bytes, encode, encrypt > 0 ? gzip + encrypt : -1);
    reportAgainstTool(run, QStringLiteral("cloud-decode"), bytes, decode, gunzip > 0 ? decrypt + gunzip : -1);
    return ok ? 0 : 1;
}

} // namespace

GV_BENCH("cloud-encode", "cloud chapter text encode and decode of a 15 MB book, against gzip -6 with openssl enc",
         cloudEncodeWorkload);
