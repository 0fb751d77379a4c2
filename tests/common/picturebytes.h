#pragma once

// Hand-made picture file bytes for tests of picture loading: headers that lie about their size,
// EXIF blocks, and files of formats that the installed plugins read but no Qt image writer
// produces.

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QVector>
#include <QtGlobal>

namespace PictureBytes {

inline QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

inline QByteArray bigEndian16(quint16 value)
{
    return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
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

/** A Photoshop document of @p width × @p height pixels of one colour, 8-bit RGB, uncompressed. */
inline QByteArray psdBytes(quint32 width, quint32 height, QRgb colour)
{
    QByteArray psd("8BPS");
    psd += bigEndian16(1) + QByteArray(6, '\0'); // version 1, reserved
    psd += bigEndian16(3) + bigEndian32(height) + bigEndian32(width) + bigEndian16(8) +
           bigEndian16(3);                                   // 3 channels, 8 bits, RGB
    psd += bigEndian32(0) + bigEndian32(0) + bigEndian32(0); // no palette, resources or layers
    psd += bigEndian16(0);                                   // raw planes follow
    for (const int channel : {qRed(colour), qGreen(colour), qBlue(colour)})
        psd += QByteArray(int(width * height), char(channel));
    return psd;
}

/**
 * A drawing program's image of one visible RGB layer of @p side × @p side pixels (up to 64, one
 * tile) in one colour: the oldest version of the format, run-length coded.
 */
inline QByteArray xcfBytes(quint32 side, QRgb colour)
{
    const auto property = [](quint32 id, const QByteArray &data) {
        return bigEndian32(id) + bigEndian32(quint32(data.size())) + data;
    };
    QByteArray header = QByteArray("gimp xcf file", 14) + bigEndian32(side) + bigEndian32(side) +
                        bigEndian32(0);                            // RGB
    header += property(17, QByteArray(1, '\1')) + property(0, {}); // run-length tiles; end
    // The layer list (one, then 0) and the empty channel list; the layer follows them.
    const quint32 layerAt = quint32(header.size() + 12);
    QByteArray layer = bigEndian32(side) + bigEndian32(side) + bigEndian32(0) + bigEndian32(6) +
                       QByteArray("photo", 6);
    layer += property(6, bigEndian32(255)) + property(8, bigEndian32(1)) +
             property(15, bigEndian32(0) + bigEndian32(0)) + property(7, bigEndian32(0)) +
             property(0, {}); // opaque, visible, at the origin, normal mode; end
    const quint32 hierarchyAt = layerAt + quint32(layer.size()) + 8;
    layer += bigEndian32(hierarchyAt) + bigEndian32(0); // no layer mask
    QByteArray hierarchy = bigEndian32(side) + bigEndian32(side) + bigEndian32(3);
    const quint32 levelAt = hierarchyAt + quint32(hierarchy.size()) + 8;
    hierarchy += bigEndian32(levelAt) + bigEndian32(0);
    QByteArray level = bigEndian32(side) + bigEndian32(side);
    const quint32 tileAt = levelAt + quint32(level.size()) + 8;
    level += bigEndian32(tileAt) + bigEndian32(0);
    // Each channel of the tile is one long run: 127, the count, the value.
    QByteArray tile;
    for (const int channel : {qRed(colour), qGreen(colour), qBlue(colour)})
        tile += '\x7F' + bigEndian16(quint16(side * side)) + char(channel);
    return header + bigEndian32(layerAt) + bigEndian32(0) + bigEndian32(0) + layer + hierarchy +
           level + tile;
}

/**
 * A camera's raw picture as a digital negative: @p side × @p side (22 or more, the least a raw
 * decoder takes) 16-bit samples behind a red, green / green, blue filter pattern, uncompressed.
 */
inline QByteArray dngBytes(quint16 side)
{
    const QByteArray model("AvatarKit Test", 15);
    struct Entry
    {
        quint16 tag;
        quint16 type; // 1 byte, 2 text, 3 short, 4 long, 10 signed fraction
        quint32 count;
        QByteArray value;
    };
    QByteArray identity; // the colour matrix: no change
    for (int i = 0; i < 9; ++i)
        identity += bigEndian32(i % 4 == 0 ? 10000 : 0) + bigEndian32(10000);
    const QVector<Entry> entries = {
        {254, 4, 1, bigEndian32(0)},                      // the full-size picture
        {256, 4, 1, bigEndian32(side)},                   // width
        {257, 4, 1, bigEndian32(side)},                   // height
        {258, 3, 1, bigEndian16(16) + bigEndian16(0)},    // bits per sample
        {259, 3, 1, bigEndian16(1) + bigEndian16(0)},     // no compression
        {262, 3, 1, bigEndian16(32803) + bigEndian16(0)}, // colour filter array
        {271, 2, 10, QByteArray("AvatarKit", 10)},        // maker
        {272, 2, quint32(model.size()), model},
        {273, 4, 1, {}},                              // where the samples are: filled in below
        {277, 3, 1, bigEndian16(1) + bigEndian16(0)}, // samples per pixel
        {278, 4, 1, bigEndian32(side)},               // rows per strip
        {279, 4, 1, bigEndian32(quint32(side) * side * 2)},
        {284, 3, 1, bigEndian16(1) + bigEndian16(0)},   // one plane
        {33421, 3, 2, bigEndian16(2) + bigEndian16(2)}, // a 2 × 2 pattern
        {33422, 1, 4, QByteArray("\0\1\1\2", 4)},       // red, green / green, blue
        {50706, 1, 4, QByteArray("\1\4\0\0", 4)},       // version 1.4
        {50708, 2, quint32(model.size()), model},
        {50717, 4, 1, bigEndian32(65535)}, // white level
        {50721, 10, 9, identity},
        {50778, 3, 1, bigEndian16(21) + bigEndian16(0)}, // daylight
    };
    // Header, the one directory, then the values longer than 4 bytes, then the samples.
    const quint32 directorySize = 2 + 12 * quint32(entries.size()) + 4;
    quint32 valuesSize = 0;
    for (const Entry &entry : entries) {
        if (entry.value.size() > 4)
            valuesSize += quint32(entry.value.size() + entry.value.size() % 2);
    }
    const quint32 valuesAt = 8 + directorySize;
    const quint32 samplesAt = valuesAt + valuesSize;
    QByteArray directory = bigEndian16(quint16(entries.size()));
    QByteArray values;
    for (const Entry &entry : entries) {
        directory += bigEndian16(entry.tag) + bigEndian16(entry.type) + bigEndian32(entry.count);
        if (entry.tag == 273) {
            directory += bigEndian32(samplesAt);
        } else if (entry.value.size() <= 4) {
            directory += entry.value + QByteArray(4 - entry.value.size(), '\0');
        } else {
            directory += bigEndian32(valuesAt + quint32(values.size()));
            values += entry.value;
            if (values.size() % 2)
                values += '\0';
        }
    }
    directory += bigEndian32(0); // no next directory
    QByteArray samples;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int site = (y % 2) * 2 + x % 2;
            samples += bigEndian16(site == 0 ? 50000 : site == 3 ? 5000 : 20000);
        }
    }
    return QByteArray("MM\0\x2A", 4) + bigEndian32(8) + directory + values + samples;
}

/** An encapsulated PostScript drawing of a square filling its @p side × @p side point box. */
inline QByteArray epsBytes(int side)
{
    return QStringLiteral("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 %1 %1\n%%EndComments\n"
                          "0 0 1 setrgbcolor\n0 0 %1 %1 rectfill\nshowpage\n%%EOF\n")
        .arg(side)
        .toLatin1();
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
