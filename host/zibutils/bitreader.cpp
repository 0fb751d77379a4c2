#include "bitreader.h"

BitReader::BitReader(const QByteArray &bytes, qint64 at) : m_bytes(bytes), m_bit(at * 8) {}

quint32 BitReader::bits(int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i, ++m_bit) {
        const qint64 byte = m_bit / 8;
        if (byte >= m_bytes.size()) {
            m_ok = false;
            return 0;
        }
        value = value << 1 | ((quint8(m_bytes.at(int(byte))) >> (7 - m_bit % 8)) & 1);
    }
    return value;
}

quint32 BitReader::expGolomb()
{
    int zeros = 0;
    while (m_ok && bits(1) == 0) {
        if (++zeros > 31) {
            m_ok = false;
            return 0;
        }
    }
    return m_ok ? (quint32(1) << zeros) - 1 + bits(zeros) : 0;
}

void BitReader::skip(qint64 count)
{
    m_bit += count;
    if (m_bit > qint64(m_bytes.size()) * 8)
        m_ok = false;
}

bool BitReader::ok() const
{
    return m_ok;
}
