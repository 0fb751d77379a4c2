/*
 * Reads the source at an offset kept here, then lays the patches over the bytes returned, leaving
 * the source's own data unchanged.
 */
#include "patcheddevice.h"

#include <algorithm>
#include <cstring>

PatchedDevice::PatchedDevice(QIODevice *source) : m_source(source)
{
    // Unbuffered: every read reaches readData at the position asked for.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

PatchedDevice::~PatchedDevice() = default;

// Patches apply in the order added, so the last wins where they overlap; none lengthens the
// device.
void PatchedDevice::patch(qint64 at, const QByteArray &bytes)
{
    m_patches.append({at, bytes});
}

bool PatchedDevice::isSequential() const
{
    return false;
}

qint64 PatchedDevice::size() const
{
    return m_source->size();
}

bool PatchedDevice::seek(qint64 pos)
{
    if (!QIODevice::seek(pos))
        return false;
    m_at = pos;
    return true;
}

qint64 PatchedDevice::readData(char *data, qint64 maxSize)
{
    if (!m_source->seek(m_at))
        return -1;
    const qint64 read = m_source->read(data, maxSize);
    if (read <= 0)
        return read;
    // Only the overlap is copied: with 4 bytes patched at 6, an 8-byte read from 0 takes the first
    // two, and the next read, from 8, the rest.
    for (const Patch &patch : m_patches) {
        const qint64 from = std::max(m_at, patch.at);
        const qint64 to = std::min(m_at + read, patch.at + patch.bytes.size());
        if (from < to)
            std::memcpy(data + (from - m_at), patch.bytes.constData() + (from - patch.at),
                        size_t(to - from));
    }
    m_at += read;
    return read;
}

qint64 PatchedDevice::writeData(const char *, qint64)
{
    return -1;
}
