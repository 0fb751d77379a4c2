/*
 * Moves one bit cursor over the bytes; the first overrun or overlong code clears the ok flag for
 * good.
 */
#include "bitreader.h"

BitReader::BitReader(const QByteArray &bytes, qint64 at, Order order)
    : m_bytes(bytes), m_bit(at * 8), m_order(order)
{
}

quint32 BitReader::bits(int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i, ++m_bit) {
        const qint64 byte = m_bit / 8;
        // Bits already gathered are dropped: asking for 8 with 4 left returns 0.
        if (byte >= m_bytes.size()) {
            m_ok = false;
            return 0;
        }
        const quint8 octet = quint8(m_bytes.at(int(byte)));
        if (m_order == Order::MostSignificantFirst)
            value = value << 1 | ((octet >> (7 - m_bit % 8)) & 1);
        else
            value |= quint32((octet >> (m_bit % 8)) & 1) << i;
    }
    return value;
}

quint32 BitReader::expGolomb()
{
    int zeros = 0;
    // A read past the end also returns 0, so the flag must be tested to end the loop.
    while (m_ok && bits(1) == 0) {
        if (++zeros > 31) {
            m_ok = false;
            return 0;
        }
    }
    // For 00101, two zeros give 3, plus the suffix 01, makes 4.
    return m_ok ? (quint32(1) << zeros) - 1 + bits(zeros) : 0;
}

void BitReader::skip(qint64 count)
{
    m_bit += count;
    if (m_bit > qint64(m_bytes.size()) * 8)
        m_ok = false;
}

void BitReader::skipToByte()
{
    // The outer modulo keeps an aligned cursor still; from bit 13 it passes 3.
    skip((8 - m_bit % 8) % 8);
}

qint64 BitReader::position() const
{
    return m_bit;
}

bool BitReader::ok() const
{
    return m_ok;
}
