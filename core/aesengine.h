#pragma once

#include <QByteArray>
#include <QtGlobal>

// The AES block cipher (FIPS-197) on one expanded key, for bulk work in place on whole
// 16-byte blocks. Two engines give byte-identical results: rounds through lookup tables,
// which runs everywhere, and the processor's AES instructions where it has them.
class AesEngine
{
public:
    enum Kind { Tables, Hardware };

    static bool hardwareAvailable();
    // Hardware when available, else Tables.
    static Kind bestKind();

    // The FIPS-197 key schedule of the first 4*nk key bytes (nk is 4, 6 or 8), as
    // 16*(nk+7) bytes; empty when the key is shorter than 4*nk bytes.
    static QByteArray expandKey(const QByteArray& key, int nk);

    // expandedKey as made by expandKey. Hardware falls back to Tables when unavailable.
    explicit AesEngine(const QByteArray& expandedKey, Kind kind = bestKind());
    Kind kind() const { return m_kind; }

    void encryptEcb(uchar* data, qsizetype blocks) const;
    void decryptEcb(uchar* data, qsizetype blocks) const;
    void encryptCbc(uchar* data, qsizetype blocks, const uchar* iv) const;
    void decryptCbc(uchar* data, qsizetype blocks, const uchar* iv) const;

private:
    int m_rounds;
    Kind m_kind;
    // Round keys as bytes: the cipher's, and the equivalent inverse cipher's (reversed,
    // with InvMixColumns applied to the inner ones).
    alignas(16) uchar m_encKeys[240];
    alignas(16) uchar m_decKeys[240];
};
