/*
 * Wraps QAESEncryption with fixed settings, so that both directions agree on mode, padding and
 * vector. Each direction turns away empty data and short keys first. Decryption then checks the
 * padding itself, since decode leaves it in place and does not judge it.
 */
#include "core/encryptutil.h"

#include "core/qaesencryption.h"

#include <QCryptographicHash>
#include <QDebug>

namespace {

const QByteArray ZERO_IV(QAESEncryption::BLOCK_SIZE, '\0');

QAESEncryption cipher()
{
    return QAESEncryption(QAESEncryption::AES_256, QAESEncryption::CBC, QAESEncryption::PKCS7);
}

// A key shorter than the cipher needs is refused with a critical line naming the caller.
bool keyFits(const QByteArray& key, const char* method)
{
    if (key.size() < EncryptUtil::KEY_SIZE) {
        qCritical("EncryptUtil::%s: key too short", method);
        return false;
    }
    return true;
}

} // namespace

QByteArray EncryptUtil::encryptAES(const QByteArray& key, const QByteArray& data)
{
    if (data.isEmpty() || !keyFits(key, "encryptAES")) {
        return QByteArray();
    }
    return cipher().encode(data, key, ZERO_IV);
}

QByteArray EncryptUtil::decryptAES(const QByteArray& key, const QByteArray& data)
{
    if (data.isEmpty() || !keyFits(key, "decryptAES")) {
        return QByteArray();
    }
    // Decode answers a partial block with an empty array, on which back() below is undefined; 20
    // bytes stop here, 32 go on.
    if (data.size() % QAESEncryption::BLOCK_SIZE != 0) {
        qCritical("EncryptUtil::decryptAES: data error");
        return QByteArray();
    }
    QByteArray plain = cipher().decode(data, key, ZERO_IV);
    const int pad = uchar(plain.back());
    bool valid = pad >= 1 && pad <= QAESEncryption::BLOCK_SIZE && pad <= plain.size();
    // The last pad bytes must all equal pad: an ending 03 03 03 passes and loses three bytes,
    // while 02 03 03 fails at the third byte from the end.
    for (int i = 1; valid && i <= pad; ++i) {
        valid = uchar(plain.at(plain.size() - i)) == pad;
    }
    if (!valid) {
        qCritical("EncryptUtil::decryptAES: decrypt failed");
        return QByteArray();
    }
    plain.chop(pad);
    return plain;
}

QString EncryptUtil::md5(const QByteArray& data)
{
    if (data.isEmpty()) {
        return QString();
    }
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper());
}
