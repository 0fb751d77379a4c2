#pragma once

#include <QByteArray>

/**
 * Reads a bit stream in memory, most significant bit first as most codec headers are written, or
 * least significant first (a field's low bits first, each byte from its low bit): fixed-width
 * fields and exp-Golomb codes. Reading past the end gives zeros and makes ok() false,
 * so a cut header is told after the fields are read, not before each of them.
 */
class BitReader
{
public:
    enum class Order { MostSignificantFirst, LeastSignificantFirst };

    /** Reads @p bytes, which must outlive the reader, from byte @p at on. */
    explicit BitReader(const QByteArray &bytes, qint64 at = 0,
                       Order order = Order::MostSignificantFirst);

    /** The next @p count bits (at most 32) as an unsigned number. */
    quint32 bits(int count);
    /** The next unsigned exp-Golomb code; codes of more than 31 bits make ok() false. */
    quint32 expGolomb();
    /** Passes @p count bits. */
    void skip(qint64 count);
    /** Passes the bits up to the next byte boundary, if not at one. */
    void skipToByte();
    /** How many bits lie before the next one read. */
    qint64 position() const;
    /** Whether every read so far lay within the bytes. */
    bool ok() const;

private:
    const QByteArray &m_bytes;
    qint64 m_bit;
    Order m_order;
    bool m_ok = true;
};
