/*
 * Converts chapter text to and from its encrypted cloud form, and records the progress of book
 * jobs. Encoding runs UTF-8, gzip, AES, Base64; decoding undoes these in reverse, skipping the
 * inflation for plain text. Both directions take the same BookManager key, so key and step order
 * must change together. The two status functions update the book's record first and then post the
 * event that has receivers read it.
 */
#include "service/cloudmanager.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "core/bus.h"
#include "core/encryptutil.h"
#include "core/gziputil.h"

#include <QStringDecoder>

namespace {

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // Decoding is lazy: converting to QString is what runs it and sets the error flag, so this
    // unused variable must stay.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

bool CloudManager::encryptText(const QString& text, QString* encoded, QString* error)
{
    encoded->clear();
    error->clear();
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty()) {
        *encoded = QStringLiteral("");
        return true;
    }
    const QByteArray stream = GZipUtil::gzipCompress(bytes);
    // The limit applies to the compressed stream, before encryption and Base64 enlarge it: 20000
    // bytes pass, 20001 do not.
    if (stream.size() > UPLOAD_TEXT_MAXSIZE) {
        *error = QStringLiteral("单章字节数大于了%1KB(2万字左右)").arg(UPLOAD_TEXT_MAXSIZE / 1000);
        return false;
    }
    const QByteArray cipher = EncryptUtil::encryptAES(BookManager::SAVE_PASSWORD(), stream);
    if (cipher.isEmpty()) {
        *error = QStringLiteral("加密失败");
        return false;
    }
    *encoded = QString::fromLatin1(cipher.toBase64());
    return true;
}

QByteArray CloudManager::decryptText(const QString& text)
{
    const QByteArray cipher = QByteArray::fromBase64(text.toUtf8());
    const QByteArray plain = EncryptUtil::decryptAES(BookManager::SAVE_PASSWORD(), cipher);
    // Even an empty text has gzip header bytes, so its stream passes this check.
    if (plain.isEmpty()) {
        return QByteArray();
    }
    if (!GZipUtil::isGzip(plain)) {
        // An older, uncompressed copy. A wrong key can leave a valid padding by chance;
        // what is no UTF-8 text is no chapter either.
        if (!isUtf8(plain)) {
            qWarning("CloudManager::decryptText: the uncompressed text is no UTF-8");
            return QByteArray();
        }
        return plain;
    }
    bool whole = false;
    QByteArray bytes = GZipUtil::gzipUnCompress(plain, &whole, DECODED_TEXT_MAXSIZE);
    if (!whole) {
        qWarning("CloudManager::decryptText: the text does not inflate to its end");
        return QByteArray();
    }
    if (bytes.isNull()) {
        // A whole stream of no bytes: an empty text, not a failure.
        bytes = QByteArray("");
    }
    return bytes;
}

void CloudManager::sendBookMsg(const QSharedPointer<OneBook>& book, bool busy, float progress, const QString& message,
                               const QString& error)
{
    if (!book) {
        return;
    }
    book->updateItemData([&](BookItemData& data) {
        data.progress = progress;
        if (!message.isNull()) {
            data.message = message;
        }
        if (!error.isNull()) {
            data.errorText = error;
        }
        data.busy = busy;
    });
    Bus::post<EVENT_BOOK_CLOUD_MSG>(book.data());
}

void CloudManager::sendBookMsgStart(const QSharedPointer<OneBook>& book, const QString& title, const QString& message)
{
    if (!book) {
        return;
    }
    book->updateItemData([&](BookItemData& data) {
        data.operation = title;
        data.progress = 0;
        if (!message.isNull()) {
            data.message = message;
        }
        // Clears errors left by an earlier job, which sendBookMsg keeps when its error is null.
        data.errorText = QString();
        data.busy = true;
    });
    Bus::post<EVENT_BOOK_CLOUD_MSG>(book.data());
}
