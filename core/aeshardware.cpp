/*
 * Encrypts and decrypts runs of 16-byte blocks in place with the processor's AES instructions, in
 * ECB and CBC mode. A cipher call loads the round keys into a local array and passes blocks
 * through cryptBlocks. ECB and CBC decryption take up to four blocks at once, while CBC encryption
 * goes one by one because each block needs the result before it. Where the build is not x86-64
 * with a GNU-style compiler, available() gives false and the ciphers leave the data untouched.
 */
#include "core/aeshardware.h"

#if defined(__x86_64__) && defined(__GNUC__)

// Only this file is compiled for processors with AES instructions. It includes nothing but
// the intrinsics, so no inline code shared with other files is ever built for them.
#pragma GCC target("aes,sse2")
#include <emmintrin.h>
#include <wmmintrin.h>

namespace {

constexpr int PARALLEL = 4;

// Unaligned, as callers pass plain byte pointers; an aligned load would fault on an address not
// divisible by 16.
inline __m128i load(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store(unsigned char* p, __m128i value)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), value);
}

// Reads rounds + 1 keys, the first being the one mixed in before round 1. At 14 rounds that is 15
// keys, which just fills the callers' arrays, so rounds must not exceed 14.
inline void loadKeys(const unsigned char* bytes, int rounds, __m128i* keys)
{
    for (int r = 0; r <= rounds; ++r) {
        keys[r] = load(bytes + 16 * r);
    }
}

// The decrypting instruction undoes the column mix before it adds the key, so it needs inner keys
// already passed through InvMixColumns; the encryption keys would give wrong output.
inline __m128i middleRound(__m128i block, __m128i key, bool decrypt)
{
    return decrypt ? _mm_aesdec_si128(block, key) : _mm_aesenc_si128(block, key);
}

inline __m128i lastRound(__m128i block, __m128i key, bool decrypt)
{
    return decrypt ? _mm_aesdeclast_si128(block, key) : _mm_aesenclast_si128(block, key);
}

// Runs count independent blocks through the rounds side by side, which keeps the AES
// unit busy. decrypt is a constant at every call, so the branches fold away.
inline void cryptBlocks(const __m128i* keys, int rounds, __m128i* blocks, int count, bool decrypt)
{
    for (int b = 0; b < count; ++b) {
        blocks[b] = _mm_xor_si128(blocks[b], keys[0]);
    }
    for (int r = 1; r < rounds; ++r) {
        for (int b = 0; b < count; ++b) {
            blocks[b] = middleRound(blocks[b], keys[r], decrypt);
        }
    }
    for (int b = 0; b < count; ++b) {
        blocks[b] = lastRound(blocks[b], keys[rounds], decrypt);
    }
}

inline void ecb(const unsigned char* keyBytes, int rounds, unsigned char* data, long blocks, bool decrypt)
{
    __m128i keys[15];
    loadKeys(keyBytes, rounds, keys);
    for (long i = 0; i < blocks; i += PARALLEL) {
        // The last group takes what is left: 10 blocks run as 4, 4 and 2.
        const int count = blocks - i < PARALLEL ? int(blocks - i) : PARALLEL;
        __m128i group[PARALLEL];
        for (int b = 0; b < count; ++b) {
            group[b] = load(data + 16 * (i + b));
        }
        cryptBlocks(keys, rounds, group, count, decrypt);
        for (int b = 0; b < count; ++b) {
            store(data + 16 * (i + b), group[b]);
        }
    }
}

} // namespace

bool AesHardware::available()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
}

void AesHardware::encryptEcb(const unsigned char* keys, int rounds, unsigned char* data, long blocks)
{
    ecb(keys, rounds, data, blocks, false);
}

void AesHardware::decryptEcb(const unsigned char* decKeys, int rounds, unsigned char* data, long blocks)
{
    ecb(decKeys, rounds, data, blocks, true);
}

void AesHardware::encryptCbc(const unsigned char* keyBytes, int rounds, unsigned char* data, long blocks,
                             const unsigned char* iv)
{
    __m128i keys[15];
    loadKeys(keyBytes, rounds, keys);
    // Read even when blocks is 0, so iv must point to 16 readable bytes in that case too.
    __m128i previous = load(iv);
    for (long i = 0; i < blocks; ++i) {
        unsigned char* block = data + 16 * i;
        previous = _mm_xor_si128(load(block), previous);
        cryptBlocks(keys, rounds, &previous, 1, false);
        store(block, previous);
    }
}

void AesHardware::decryptCbc(const unsigned char* keyBytes, int rounds, unsigned char* data, long blocks,
                             const unsigned char* iv)
{
    __m128i keys[15];
    loadKeys(keyBytes, rounds, keys);
    __m128i previous = load(iv);
    for (long i = 0; i < blocks; i += PARALLEL) {
        const int count = blocks - i < PARALLEL ? int(blocks - i) : PARALLEL;
        __m128i cipher[PARALLEL];
        __m128i group[PARALLEL];
        for (int b = 0; b < count; ++b) {
            // The ciphertext is kept aside because the store below overwrites it in data while the
            // next block still needs it.
            cipher[b] = group[b] = load(data + 16 * (i + b));
        }
        cryptBlocks(keys, rounds, group, count, true);
        for (int b = 0; b < count; ++b) {
            // For ciphertext C0 to C3, block 0 is xored with iv and block 1 with C0; after the
            // loop previous is C3, ready for the next group.
            store(data + 16 * (i + b), _mm_xor_si128(group[b], previous));
            previous = cipher[b];
        }
    }
}

#else

bool AesHardware::available()
{
    return false;
}

void AesHardware::encryptEcb(const unsigned char*, int, unsigned char*, long) {}
void AesHardware::decryptEcb(const unsigned char*, int, unsigned char*, long) {}
void AesHardware::encryptCbc(const unsigned char*, int, unsigned char*, long, const unsigned char*) {}
void AesHardware::decryptCbc(const unsigned char*, int, unsigned char*, long, const unsigned char*) {}

#endif
