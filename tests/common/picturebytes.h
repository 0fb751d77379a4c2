#pragma once

// Hand-made picture file bytes for tests of picture loading: headers that lie about their size
// and EXIF blocks, which no Qt image writer produces.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace PictureBytes {

inline QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

inline quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    return bigEndian32(quint32(data.size())) + type + data + bigEndian32(crc32(type + data));
}

/** A PNG of a few bytes whose well-formed header declares @p width × @p height pixels. */
inline QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    const QByteArray ihdr =
        bigEndian32(width) + bigEndian32(height) + QByteArray("\x08\x06\0\0\0", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IEND", {});
}

/** An APP1 segment holding only the EXIF orientation @p orientation (6: turn 90° clockwise). */
inline QByteArray exifOrientationSegment(quint16 orientation)
{
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8); // big-endian TIFF, IFD0 right after the header
    tiff += QByteArray("\0\x01", 2);          // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, count 1
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xFF);
    tiff += QByteArray("\0\0", 2);     // value padding
    tiff += QByteArray("\0\0\0\0", 4); // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const quint16 length = quint16(payload.size() + 2);
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
}

/** @p jpeg (as Qt writes it, JFIF first) with an EXIF orientation inserted after the JFIF. */
inline QByteArray withExifOrientation(QByteArray jpeg, quint16 orientation)
{
    const int jfifEnd = 4 + ((quint8(jpeg.at(4)) << 8) | quint8(jpeg.at(5)));
    jpeg.insert(jfifEnd, exifOrientationSegment(orientation));
    return jpeg;
}

// Writes @p bytes to the file @p name in @p dir and returns its path; a test that cannot write
// its fixture stops.
inline QString savedBytes(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace PictureBytes
