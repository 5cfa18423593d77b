#pragma once

#include <QByteArray>
#include <QString>

// AES-256-CBC with PKCS#7 padding and an all-zero initialisation vector on raw bytes, as
// the book files and the service expect (callers Base64 the cipher bytes themselves), and
// MD5 fingerprints. Only the first 32 key bytes count; a shorter key is refused. There is
// no integrity check: keep this for those formats, not for new secrets.
class EncryptUtil
{
public:
    static constexpr int KEY_SIZE = 32;

    // Empty for empty data, or (with a critical log line) for a key shorter than 32 bytes.
    static QByteArray encryptAES(const QByteArray& key, const QByteArray& data);
    // The plain bytes; empty, with a critical log line, for cipher text of a wrong length,
    // with a wrong padding (a wrong key, mostly) or for a key shorter than 32 bytes.
    static QByteArray decryptAES(const QByteArray& key, const QByteArray& data);
    // 32 upper-case hexadecimal characters; empty for empty data.
    static QString md5(const QByteArray& data);
};
