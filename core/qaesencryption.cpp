/*
 * Adds padding and chaining modes around AesEngine, which expands the key and enciphers the
 * blocks. The static calls build a temporary object for encode or decode; both end in crypt, which
 * works in place on its own copy of the text and takes the direction as a flag. Removing the
 * padding is a separate step for the caller.
 */
#include "core/qaesencryption.h"

#include "core/aesengine.h"

#include <algorithm>

QAESEncryption::QAESEncryption(Aes level, Mode mode, Padding padding)
    : m_level(level)
    , m_mode(mode)
    , m_padding(padding)
{
}

QByteArray QAESEncryption::encode(const QByteArray& rawText, const QByteArray& key, const QByteArray& iv) const
{
    // With PKCS7 the text grows by 1 to 16 bytes: 5 bytes become 16, and 16 become 32.
    const QByteArray pad = padding(rawText.size(), m_padding);
    QByteArray text(rawText.size() + pad.size(), Qt::Uninitialized);
    std::copy(rawText.cbegin(), rawText.cend(), text.begin());
    std::copy(pad.cbegin(), pad.cend(), text.begin() + rawText.size());
    return crypt(std::move(text), key, iv, false);
}

QByteArray QAESEncryption::decode(const QByteArray& rawText, const QByteArray& key, const QByteArray& iv) const
{
    if (rawText.size() % BLOCK_SIZE != 0) {
        return QByteArray();
    }
    return crypt(rawText, key, iv, true);
}

QByteArray QAESEncryption::removePadding(const QByteArray& rawText) const
{
    return RemovePadding(rawText, m_padding);
}

QByteArray QAESEncryption::Crypt(Aes level, Mode mode, Padding padding, const QByteArray& rawText,
                                 const QByteArray& key, const QByteArray& iv)
{
    return QAESEncryption(level, mode, padding).encode(rawText, key, iv);
}

QByteArray QAESEncryption::Decrypt(Aes level, Mode mode, Padding padding, const QByteArray& rawText,
                                   const QByteArray& key, const QByteArray& iv)
{
    return QAESEncryption(level, mode, padding).decode(rawText, key, iv);
}

QByteArray QAESEncryption::ExpandKey(Aes level, const QByteArray& key)
{
    // The second argument is the key length in 32-bit words, 4, 6 or 8: AES_256 is 2, so 4 + 2 * 2
    // = 8 words, or 32 bytes.
    return AesEngine::expandKey(key, 4 + 2 * int(level));
}

QByteArray QAESEncryption::RemovePadding(const QByteArray& rawText, Padding padding)
{
    QByteArray text = rawText;
    if (text.isEmpty()) {
        return text;
    }
    switch (padding) {
    case ZERO:
        while (!text.isEmpty() && text.back() == '\0') {
            text.chop(1);
        }
        break;
    case PKCS7:
        // The count is taken as it stands: 0 removes nothing, and one above the length empties the
        // text.
        text.chop(uchar(text.back()));
        break;
    case ISO: {
        qsizetype last = text.size() - 1;
        while (last >= 0 && text.at(last) == '\0') {
            --last;
        }
        if (last >= 0 && uchar(text.at(last)) == 0x80) {
            text.truncate(last);
        }
        break;
    }
    }
    return text;
}

QByteArray QAESEncryption::padding(qsizetype length, Padding padding)
{
    // Runs from 16 on a block boundary down to 1: length 20 leaves 4 over, so n is 12. On a
    // boundary only PKCS7 adds a block; ZERO and ISO add nothing.
    const int n = BLOCK_SIZE - int(length % BLOCK_SIZE);
    switch (padding) {
    case ZERO:
        return QByteArray(n % BLOCK_SIZE, '\0');
    case PKCS7:
        return QByteArray(n, char(n));
    case ISO:
        return n == BLOCK_SIZE ? QByteArray() : char(0x80) + QByteArray(n - 1, '\0');
    }
    return QByteArray();
}

QByteArray QAESEncryption::crypt(QByteArray text, const QByteArray& key, const QByteArray& iv, bool decrypt) const
{
    // The modes other than ECB read 16 bytes through a raw pointer, so the size has to be settled
    // first.
    if (m_mode != ECB && iv.size() != BLOCK_SIZE) {
        return QByteArray();
    }
    const QByteArray expandedKey = ExpandKey(m_level, key);
    if (expandedKey.isEmpty()) {
        return QByteArray();
    }
    const AesEngine engine(expandedKey);
    // The non-const data() detaches the text, so the caller's array keeps its bytes although the
    // blocks change in place.
    auto* data = reinterpret_cast<uchar*>(text.data());
    const qsizetype blocks = text.size() / BLOCK_SIZE;
    const auto* vector = reinterpret_cast<const uchar*>(iv.constData());
    switch (m_mode) {
    case ECB:
        decrypt ? engine.decryptEcb(data, blocks) : engine.encryptEcb(data, blocks);
        break;
    case CBC:
        decrypt ? engine.decryptCbc(data, blocks, vector) : engine.encryptCbc(data, blocks, vector);
        break;
    case CFB:
    case OFB: {
        // Both run the forward cipher on a feedback block and XOR it into the text: CFB
        // feeds back the cipher text, OFB the cipher's own output.
        uchar feedback[BLOCK_SIZE];
        std::copy(vector, vector + BLOCK_SIZE, feedback);
        for (qsizetype i = 0; i < blocks; ++i) {
            uchar* block = data + BLOCK_SIZE * i;
            engine.encryptEcb(feedback, 1);
            for (int b = 0; b < BLOCK_SIZE; ++b) {
                // Worked out before the XOR below overwrites the byte: when deciphering, the
                // cipher text is the input byte, otherwise it is the XOR result.
                const uchar cipher = decrypt ? block[b] : uchar(block[b] ^ feedback[b]);
                block[b] ^= feedback[b];
                if (m_mode == CFB) {
                    feedback[b] = cipher;
                }
            }
        }
        break;
    }
    }
    return text;
}
