#include "core/aesengine.h"

#include "core/aeshardware.h"

#include <QtEndian>

#include <cstdint>
#include <cstring>

namespace {

constexpr int BLOCK = 16;

// Lookup tables derived at compile time from the field arithmetic of FIPS-197: the S-box,
// its inverse, and the four rotations of the round tables that fold SubBytes, ShiftRows
// and (Inv)MixColumns into one lookup per byte.
struct Tables {
    uint8_t sbox[256];
    uint8_t invSbox[256];
    uint32_t te[4][256];
    uint32_t td[4][256];
    uint8_t rcon[11];
};

constexpr uint8_t xtime(uint8_t x)
{
    return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

constexpr uint8_t multiply(uint8_t a, uint8_t b)
{
    uint8_t product = 0;
    while (b) {
        if (b & 1) {
            product ^= a;
        }
        a = xtime(a);
        b >>= 1;
    }
    return product;
}

constexpr uint8_t rotateLeft(uint8_t x, int n)
{
    return uint8_t((x << n) | (x >> (8 - n)));
}

constexpr uint32_t rotateRight(uint32_t x, int n)
{
    return n == 0 ? x : (x >> n) | (x << (32 - n));
}

constexpr uint32_t word(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | d;
}

constexpr Tables makeTables()
{
    Tables t{};
    for (int x = 0; x < 256; ++x) {
        // The multiplicative inverse is x^254; 0 maps to 0.
        uint8_t inverse = 1;
        for (int i = 0; i < 254; ++i) {
            inverse = multiply(inverse, uint8_t(x));
        }
        if (x == 0) {
            inverse = 0;
        }
        const uint8_t s = inverse ^ rotateLeft(inverse, 1) ^ rotateLeft(inverse, 2) ^ rotateLeft(inverse, 3)
            ^ rotateLeft(inverse, 4) ^ 0x63;
        t.sbox[x] = s;
        t.invSbox[s] = uint8_t(x);
    }
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = t.sbox[x];
        const uint8_t v = t.invSbox[x];
        const uint32_t te = word(multiply(s, 2), s, s, multiply(s, 3));
        const uint32_t td = word(multiply(v, 14), multiply(v, 9), multiply(v, 13), multiply(v, 11));
        for (int r = 0; r < 4; ++r) {
            t.te[r][x] = rotateRight(te, 8 * r);
            t.td[r][x] = rotateRight(td, 8 * r);
        }
    }
    t.rcon[1] = 1;
    for (int i = 2; i < 11; ++i) {
        t.rcon[i] = xtime(t.rcon[i - 1]);
    }
    return t;
}

constexpr Tables T = makeTables();

uint32_t subWord(uint32_t w)
{
    return word(T.sbox[w >> 24], T.sbox[(w >> 16) & 0xff], T.sbox[(w >> 8) & 0xff], T.sbox[w & 0xff]);
}

uint32_t invMixColumn(uint32_t w)
{
    return T.td[0][T.sbox[w >> 24]] ^ T.td[1][T.sbox[(w >> 16) & 0xff]] ^ T.td[2][T.sbox[(w >> 8) & 0xff]]
        ^ T.td[3][T.sbox[w & 0xff]];
}

uint32_t loadWord(const uchar* p)
{
    return qFromBigEndian<quint32>(p);
}

void storeWord(uchar* p, uint32_t w)
{
    qToBigEndian<quint32>(w, p);
}

// One block through the cipher (keys: the round keys as bytes). The state is four
// big-endian column words; each middle round is 16 table lookups.
inline void encryptBlock(const uchar* keys, int rounds, const uint32_t in[4], uint32_t out[4])
{
    uint32_t s0 = in[0] ^ loadWord(keys), s1 = in[1] ^ loadWord(keys + 4);
    uint32_t s2 = in[2] ^ loadWord(keys + 8), s3 = in[3] ^ loadWord(keys + 12);
    const auto& te = T.te;
    for (int r = 1; r < rounds; ++r) {
        const uchar* k = keys + 16 * r;
        const uint32_t t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xff] ^ te[2][(s2 >> 8) & 0xff] ^ te[3][s3 & 0xff];
        const uint32_t t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xff] ^ te[2][(s3 >> 8) & 0xff] ^ te[3][s0 & 0xff];
        const uint32_t t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xff] ^ te[2][(s0 >> 8) & 0xff] ^ te[3][s1 & 0xff];
        const uint32_t t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xff] ^ te[2][(s1 >> 8) & 0xff] ^ te[3][s2 & 0xff];
        s0 = t0 ^ loadWord(k);
        s1 = t1 ^ loadWord(k + 4);
        s2 = t2 ^ loadWord(k + 8);
        s3 = t3 ^ loadWord(k + 12);
    }
    const uchar* k = keys + 16 * rounds;
    const auto& s = T.sbox;
    out[0] = word(s[s0 >> 24], s[(s1 >> 16) & 0xff], s[(s2 >> 8) & 0xff], s[s3 & 0xff]) ^ loadWord(k);
    out[1] = word(s[s1 >> 24], s[(s2 >> 16) & 0xff], s[(s3 >> 8) & 0xff], s[s0 & 0xff]) ^ loadWord(k + 4);
    out[2] = word(s[s2 >> 24], s[(s3 >> 16) & 0xff], s[(s0 >> 8) & 0xff], s[s1 & 0xff]) ^ loadWord(k + 8);
    out[3] = word(s[s3 >> 24], s[(s0 >> 16) & 0xff], s[(s1 >> 8) & 0xff], s[s2 & 0xff]) ^ loadWord(k + 12);
}

// The equivalent inverse cipher of FIPS-197, on the decryption round keys.
inline void decryptBlock(const uchar* keys, int rounds, const uint32_t in[4], uint32_t out[4])
{
    uint32_t s0 = in[0] ^ loadWord(keys), s1 = in[1] ^ loadWord(keys + 4);
    uint32_t s2 = in[2] ^ loadWord(keys + 8), s3 = in[3] ^ loadWord(keys + 12);
    const auto& td = T.td;
    for (int r = 1; r < rounds; ++r) {
        const uchar* k = keys + 16 * r;
        const uint32_t t0 = td[0][s0 >> 24] ^ td[1][(s3 >> 16) & 0xff] ^ td[2][(s2 >> 8) & 0xff] ^ td[3][s1 & 0xff];
        const uint32_t t1 = td[0][s1 >> 24] ^ td[1][(s0 >> 16) & 0xff] ^ td[2][(s3 >> 8) & 0xff] ^ td[3][s2 & 0xff];
        const uint32_t t2 = td[0][s2 >> 24] ^ td[1][(s1 >> 16) & 0xff] ^ td[2][(s0 >> 8) & 0xff] ^ td[3][s3 & 0xff];
        const uint32_t t3 = td[0][s3 >> 24] ^ td[1][(s2 >> 16) & 0xff] ^ td[2][(s1 >> 8) & 0xff] ^ td[3][s0 & 0xff];
        s0 = t0 ^ loadWord(k);
        s1 = t1 ^ loadWord(k + 4);
        s2 = t2 ^ loadWord(k + 8);
        s3 = t3 ^ loadWord(k + 12);
    }
    const uchar* k = keys + 16 * rounds;
    const auto& v = T.invSbox;
    out[0] = word(v[s0 >> 24], v[(s3 >> 16) & 0xff], v[(s2 >> 8) & 0xff], v[s1 & 0xff]) ^ loadWord(k);
    out[1] = word(v[s1 >> 24], v[(s0 >> 16) & 0xff], v[(s3 >> 8) & 0xff], v[s2 & 0xff]) ^ loadWord(k + 4);
    out[2] = word(v[s2 >> 24], v[(s1 >> 16) & 0xff], v[(s0 >> 8) & 0xff], v[s3 & 0xff]) ^ loadWord(k + 8);
    out[3] = word(v[s3 >> 24], v[(s2 >> 16) & 0xff], v[(s1 >> 8) & 0xff], v[s0 & 0xff]) ^ loadWord(k + 12);
}

inline void loadBlock(const uchar* p, uint32_t w[4])
{
    for (int i = 0; i < 4; ++i) {
        w[i] = loadWord(p + 4 * i);
    }
}

inline void storeBlock(uchar* p, const uint32_t w[4])
{
    for (int i = 0; i < 4; ++i) {
        storeWord(p + 4 * i, w[i]);
    }
}

} // namespace

bool AesEngine::hardwareAvailable()
{
    static const bool available = AesHardware::available();
    return available;
}

AesEngine::Kind AesEngine::bestKind()
{
    return hardwareAvailable() ? Hardware : Tables;
}

QByteArray AesEngine::expandKey(const QByteArray& key, int nk)
{
    if (key.size() < 4 * nk) {
        return QByteArray();
    }
    const int words = 4 * (nk + 7);
    uint32_t w[60];
    for (int i = 0; i < nk; ++i) {
        w[i] = loadWord(reinterpret_cast<const uchar*>(key.constData()) + 4 * i);
    }
    for (int i = nk; i < words; ++i) {
        uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            temp = subWord(rotateRight(temp, 24)) ^ (uint32_t(T.rcon[i / nk]) << 24);
        } else if (nk > 6 && i % nk == 4) {
            temp = subWord(temp);
        }
        w[i] = w[i - nk] ^ temp;
    }
    QByteArray expanded(4 * words, Qt::Uninitialized);
    for (int i = 0; i < words; ++i) {
        storeWord(reinterpret_cast<uchar*>(expanded.data()) + 4 * i, w[i]);
    }
    return expanded;
}

AesEngine::AesEngine(const QByteArray& expandedKey, Kind kind)
    : m_rounds(int(expandedKey.size()) / BLOCK - 1)
    , m_kind(kind == Hardware && hardwareAvailable() ? Hardware : Tables)
{
    Q_ASSERT(m_rounds == 10 || m_rounds == 12 || m_rounds == 14);
    std::memcpy(m_encKeys, expandedKey.constData(), size_t(expandedKey.size()));
    // Decryption keys: the encryption keys in reverse order, InvMixColumns on the inner ones.
    for (int r = 0; r <= m_rounds; ++r) {
        const uchar* from = m_encKeys + BLOCK * (m_rounds - r);
        uchar* to = m_decKeys + BLOCK * r;
        for (int i = 0; i < 4; ++i) {
            const uint32_t w = loadWord(from + 4 * i);
            storeWord(to + 4 * i, (r == 0 || r == m_rounds) ? w : invMixColumn(w));
        }
    }
}

void AesEngine::encryptEcb(uchar* data, qsizetype blocks) const
{
    if (m_kind == Hardware) {
        AesHardware::encryptEcb(m_encKeys, m_rounds, data, long(blocks));
        return;
    }
    for (qsizetype i = 0; i < blocks; ++i) {
        uint32_t state[4];
        loadBlock(data + BLOCK * i, state);
        encryptBlock(m_encKeys, m_rounds, state, state);
        storeBlock(data + BLOCK * i, state);
    }
}

void AesEngine::decryptEcb(uchar* data, qsizetype blocks) const
{
    if (m_kind == Hardware) {
        AesHardware::decryptEcb(m_decKeys, m_rounds, data, long(blocks));
        return;
    }
    for (qsizetype i = 0; i < blocks; ++i) {
        uint32_t state[4];
        loadBlock(data + BLOCK * i, state);
        decryptBlock(m_decKeys, m_rounds, state, state);
        storeBlock(data + BLOCK * i, state);
    }
}

void AesEngine::encryptCbc(uchar* data, qsizetype blocks, const uchar* iv) const
{
    if (m_kind == Hardware) {
        AesHardware::encryptCbc(m_encKeys, m_rounds, data, long(blocks), iv);
        return;
    }
    uint32_t previous[4];
    loadBlock(iv, previous);
    for (qsizetype i = 0; i < blocks; ++i) {
        uint32_t state[4];
        loadBlock(data + BLOCK * i, state);
        for (int w = 0; w < 4; ++w) {
            state[w] ^= previous[w];
        }
        encryptBlock(m_encKeys, m_rounds, state, previous);
        storeBlock(data + BLOCK * i, previous);
    }
}

void AesEngine::decryptCbc(uchar* data, qsizetype blocks, const uchar* iv) const
{
    if (m_kind == Hardware) {
        AesHardware::decryptCbc(m_decKeys, m_rounds, data, long(blocks), iv);
        return;
    }
    uint32_t previous[4];
    loadBlock(iv, previous);
    for (qsizetype i = 0; i < blocks; ++i) {
        uint32_t cipher[4];
        uint32_t plain[4];
        loadBlock(data + BLOCK * i, cipher);
        decryptBlock(m_decKeys, m_rounds, cipher, plain);
        for (int w = 0; w < 4; ++w) {
            plain[w] ^= previous[w];
            previous[w] = cipher[w];
        }
        storeBlock(data + BLOCK * i, plain);
    }
}
