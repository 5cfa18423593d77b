#pragma once

// AES rounds on the processor's AES instructions (x86-64 AES-NI). Round keys are those of
// AesEngine: 16*(rounds+1) bytes each. Call only when available() is true.
namespace AesHardware {

bool available();
void encryptEcb(const unsigned char* keys, int rounds, unsigned char* data, long blocks);
void decryptEcb(const unsigned char* decKeys, int rounds, unsigned char* data, long blocks);
void encryptCbc(const unsigned char* keys, int rounds, unsigned char* data, long blocks, const unsigned char* iv);
void decryptCbc(const unsigned char* decKeys, int rounds, unsigned char* data, long blocks, const unsigned char* iv);

} // namespace AesHardware
