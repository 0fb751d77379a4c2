#pragma once

#include <QByteArray>

/**
 * Reads a bit stream in memory most significant bit first, as codec headers are written:
 * fixed-width fields and exp-Golomb codes. Reading past the end gives zeros and makes ok() false,
 * so a cut header is told after the fields are read, not before each of them.
 */
class BitReader
{
public:
    /** Reads @p bytes, which must outlive the reader, from byte @p at on. */
    explicit BitReader(const QByteArray &bytes, qint64 at = 0);

    /** The next @p count bits (at most 32) as an unsigned number. */
    quint32 bits(int count);
    /** The next unsigned exp-Golomb code; codes of more than 31 bits make ok() false. */
    quint32 expGolomb();
    /** Passes @p count bits. */
    void skip(qint64 count);
    /** Whether every read so far lay within the bytes. */
    bool ok() const;

private:
    const QByteArray &m_bytes;
    qint64 m_bit;
    bool m_ok = true;
};
