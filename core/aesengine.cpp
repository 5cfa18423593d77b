/*
 * Encrypts and decrypts whole 16-byte AES blocks in place, in ECB or CBC mode, through AesHardware
 * or through lookup tables computed at compile time. A key first goes through expandKey; the
 * constructor takes that result, copies it and derives the decryption keys from it, so each later
 * call only picks its key set and its path. Both paths use the same two key sets. There is no
 * padding: callers pass a block count and a buffer of 16 times that many bytes.
 */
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

// Doubles a field element. For 0x80 the shift gives 0x100, whose top bit the cast drops, leaving
// 0x1b; 0x57 simply becomes 0xae.
constexpr uint8_t xtime(uint8_t x)
{
    return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

// Adds up the doublings of a that b's bits select: 0x57 times 3 is 0x57 ^ 0xae = 0xf9.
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

// Zero is handled apart because shifting a 32-bit value by 32 is undefined. Rotating by 24 to the
// right is one byte to the left, which is how expandKey uses it.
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
        // For x = 1 the inverse is 1, the rotations combine to 0x1f, and the result is 0x7c.
        const uint8_t s = inverse ^ rotateLeft(inverse, 1) ^ rotateLeft(inverse, 2) ^ rotateLeft(inverse, 3)
            ^ rotateLeft(inverse, 4) ^ 0x63;
        t.sbox[x] = s;
        t.invSbox[s] = uint8_t(x);
    }
    // Needs a loop of its own: the first one fills invSbox at scattered places, so it is complete
    // only once every x has been visited.
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = t.sbox[x];
        const uint8_t v = t.invSbox[x];
        // For x = 0, s is 0x63, so te[0][0] is 0xc66363a5 and te[1][0] the same word turned by one
        // byte, 0xa5c66363.
        const uint32_t te = word(multiply(s, 2), s, s, multiply(s, 3));
        const uint32_t td = word(multiply(v, 14), multiply(v, 9), multiply(v, 13), multiply(v, 11));
        for (int r = 0; r < 4; ++r) {
            t.te[r][x] = rotateRight(te, 8 * r);
            t.td[r][x] = rotateRight(td, 8 * r);
        }
    }
    // Entry 0 stays unused, as expandKey first reads index nk / nk = 1. Its highest index is 10,
    // reached with nk = 4 at word 40.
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

// The td tables apply the inverse S-box before multiplying. Passing each byte through the S-box
// first cancels that and leaves the column mixing alone.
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

// One block through the rounds (keys: the round keys as bytes). The state is four
// big-endian column words, and each middle round is 16 table lookups. Row r of column c
// comes from column c + r*Step: Step 1 is ShiftRows of the cipher, Step 3 InvShiftRows of
// the equivalent inverse cipher, which runs on the inverse tables and decryption keys.
template <int Step>
inline void cryptBlock(const uchar* keys, int rounds, const uint32_t (&table)[4][256], const uint8_t (&box)[256],
                       const uint32_t in[4], uint32_t out[4])
{
    // Working on a local copy allows in and out to be the same array, as tablesEcb passes them.
    uint32_t s[4];
    for (int c = 0; c < 4; ++c) {
        s[c] = in[c] ^ loadWord(keys + 4 * c);
    }
    for (int r = 1; r < rounds; ++r) {
        uint32_t t[4];
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) {
            // The mask wraps the column number: for column 0, Step 1 reads columns 0, 1, 2, 3 and
            // Step 3 reads 0, 3, 2, 1. Results go to t because the other columns still need the
            // old s.
            t[c] = table[0][s[c] >> 24] ^ table[1][(s[(c + Step) & 3] >> 16) & 0xff]
                ^ table[2][(s[(c + 2 * Step) & 3] >> 8) & 0xff] ^ table[3][s[(c + 3 * Step) & 3] & 0xff]
                ^ loadWord(keys + 16 * r + 4 * c);
        }
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) {
            s[c] = t[c];
        }
    }
    // The last round has no column mixing, so it takes plain S-box bytes instead of the round
    // tables.
    for (int c = 0; c < 4; ++c) {
        out[c] = word(box[s[c] >> 24], box[(s[(c + Step) & 3] >> 16) & 0xff], box[(s[(c + 2 * Step) & 3] >> 8) & 0xff],
                      box[s[(c + 3 * Step) & 3] & 0xff])
            ^ loadWord(keys + 16 * rounds + 4 * c);
    }
}

inline void encryptBlock(const uchar* keys, int rounds, const uint32_t in[4], uint32_t out[4])
{
    cryptBlock<1>(keys, rounds, T.te, T.sbox, in, out);
}

inline void decryptBlock(const uchar* keys, int rounds, const uint32_t in[4], uint32_t out[4])
{
    cryptBlock<3>(keys, rounds, T.td, T.invSbox, in, out);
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

using BlockFunction = void (*)(const uchar* keys, int rounds, const uint32_t in[4], uint32_t out[4]);

void tablesEcb(uchar* data, qsizetype blocks, BlockFunction crypt, const uchar* keys, int rounds)
{
    for (qsizetype i = 0; i < blocks; ++i) {
        uint32_t state[4];
        loadBlock(data + BLOCK * i, state);
        crypt(keys, rounds, state, state);
        storeBlock(data + BLOCK * i, state);
    }
}

} // namespace

bool AesEngine::hardwareAvailable()
{
    // The processor is asked once; later calls reuse the answer.
    static const bool available = AesHardware::available();
    return available;
}

AesEngine::Kind AesEngine::bestKind()
{
    // Inside the class, Tables names the Kind value, not the struct of lookup tables above.
    return hardwareAvailable() ? Hardware : Tables;
}

// nk is the key length in 32-bit words: 4, 6 or 8. That gives 44, 52 or 60 words, so 8 fills w
// exactly and is the upper limit. A key that is too short yields an empty array, which must not
// reach the constructor; bytes beyond 4 * nk are ignored.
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
            // Every nk-th word is rotated, substituted and mixed with a round constant. With nk =
            // 8 the word halfway between, such as word 12, is substituted only.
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

// The round count follows from the size: 176 bytes give 176 / 16 - 1 = 10 rounds, 208 give 12 and
// 240 give 14. Asking for Hardware where it is not available falls back to the tables.
AesEngine::AesEngine(const QByteArray& expandedKey, Kind kind)
    : m_rounds(int(expandedKey.size()) / BLOCK - 1)
    , m_kind(kind == Hardware && hardwareAvailable() ? Hardware : Tables)
{
    Q_ASSERT(m_rounds == 10 || m_rounds == 12 || m_rounds == 14);
    std::memcpy(m_encKeys, expandedKey.constData(), size_t(expandedKey.size()));
    // Decryption keys: the encryption keys in reverse order, InvMixColumns on the inner ones.
    for (int r = 0; r <= m_rounds; ++r) {
        // With 10 rounds, decryption key 0 is encryption key 10 unchanged, and decryption key 1 is
        // encryption key 9 after invMixColumn.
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
    } else {
        tablesEcb(data, blocks, encryptBlock, m_encKeys, m_rounds);
    }
}

void AesEngine::decryptEcb(uchar* data, qsizetype blocks) const
{
    if (m_kind == Hardware) {
        AesHardware::decryptEcb(m_decKeys, m_rounds, data, long(blocks));
    } else {
        tablesEcb(data, blocks, decryptBlock, m_decKeys, m_rounds);
    }
}

// The iv is only read, so data split over several calls needs the last encrypted block of one call
// as the iv of the next.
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
        // Writing into previous makes the encrypted block the chaining value of the next one.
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
        // The encrypted block is kept aside because the plain text overwrites it in data, while
        // the next block still has to be combined with it. A caller that continues in another call
        // must likewise save the last encrypted block beforehand.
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
