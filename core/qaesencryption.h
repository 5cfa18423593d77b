#pragma once

#include <QByteArray>
#include <QObject>

// The AES block cipher (FIPS-197) with the chaining modes of NIST SP 800-38A and three
// paddings. encode pads, then enciphers; decode deciphers and leaves the padding in place
// (see RemovePadding). Each call expands the key anew, so one object may serve several
// keys; objects are cheap and not shared between threads. A key shorter than the key size
// needs, or an initialisation vector that is not 16 bytes long in a mode other than ECB,
// gives an empty result.
class QAESEncryption : public QObject
{
    Q_OBJECT
public:
    enum Aes { AES_128 = 0, AES_192 = 1, AES_256 = 2 };
    enum Mode { ECB = 0, CBC = 1, CFB = 2, OFB = 3 };  // CFB with 128-bit feedback
    enum Padding { ZERO = 0, PKCS7 = 1, ISO = 2 };    // ISO/IEC 7816-4
    Q_ENUM(Aes)
    Q_ENUM(Mode)
    Q_ENUM(Padding)

    QAESEncryption(Aes level, Mode mode, Padding padding = ISO);

    QByteArray encode(const QByteArray& rawText, const QByteArray& key, const QByteArray& iv = QByteArray()) const;
    // Cipher text that is not a whole number of 16-byte blocks gives an empty result.
    QByteArray decode(const QByteArray& rawText, const QByteArray& key, const QByteArray& iv = QByteArray()) const;
    QByteArray removePadding(const QByteArray& rawText) const;

    static QByteArray Crypt(Aes level, Mode mode, Padding padding, const QByteArray& rawText,
                            const QByteArray& key, const QByteArray& iv = QByteArray());
    static QByteArray Decrypt(Aes level, Mode mode, Padding padding, const QByteArray& rawText,
                              const QByteArray& key, const QByteArray& iv = QByteArray());
    // The round keys of the key schedule: 176, 208 or 240 bytes.
    static QByteArray ExpandKey(Aes level, const QByteArray& key);
    // PKCS#7 drops as many bytes as the last one says, ZERO drops trailing zero bytes, ISO
    // cuts at the last non-zero byte when it is 0x80.
    static QByteArray RemovePadding(const QByteArray& rawText, Padding padding);

    static constexpr int BLOCK_SIZE = 16;

private:
    QByteArray crypt(QByteArray text, const QByteArray& key, const QByteArray& iv, bool decrypt) const;
    static QByteArray padding(qsizetype length, Padding padding);

    const Aes m_level;
    const Mode m_mode;
    const Padding m_padding;
};
