#pragma once

// Picture file bytes for tests of picture loading: what Qt's writers store, and what no Qt
// writer produces (headers that lie about their size, EXIF blocks, GIF, interlaced PNG,
// run-length BMP, a TIFF whose directory comes before its pixels, and files of formats that the
// installed plugins read but the loader refuses).

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageIOHandler>
#include <QImageWriter>
#include <QSize>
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

inline QByteArray littleEndian16(int value)
{
    return QByteArray(1, char(value & 0xFF)) + char((value >> 8) & 0xFF);
}

inline QByteArray littleEndian32(quint32 value)
{
    return littleEndian16(int(value & 0xFFFF)) + littleEndian16(int(value >> 16));
}

/** @p image as Qt's writer for @p format stores it, at @p quality (-1: the writer's default). */
inline QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

/**
 * @p image as Qt's writer for @p format stores it at quality 90, tagged with @p transformation,
 * in progressive scans where the format has them and @p progressive asks; empty when no writer
 * here stores that.
 */
inline QByteArray written(
    const QImage &image, const QByteArray &format,
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone,
    bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (transformation != QImageIOHandler::TransformationNone) {
        if (!writer.supportsOption(QImageIOHandler::ImageTransformation))
            return {};
        writer.setTransformation(transformation);
    }
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        return {};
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

/**
 * A GIF of the given Indexed8 frames, all of the first frame's size and with its first four
 * colours; no Qt plugin writes GIF. The LZW stream sends a clear code before every pixel, so each
 * code stays 3 bits wide: large, but a valid stream that any decoder reads.
 */
inline QByteArray gifBytes(const QVector<QImage> &frames)
{
    const QImage &first = frames.first();
    QByteArray gif("GIF89a");
    gif += littleEndian16(first.width()) + littleEndian16(first.height());
    gif += QByteArray("\x91\0\0", 3); // a 4-colour global table, background 0, square pixels
    for (int i = 0; i < 4; ++i) {
        const QRgb colour = i < first.colorCount() ? first.color(i) : 0;
        gif += char(qRed(colour));
        gif += char(qGreen(colour));
        gif += char(qBlue(colour));
    }
    for (const QImage &frame : frames) {
        gif += QByteArray("\x21\xF9\x04\x04\x0A\0\0\0", 8); // 0.1 s, keep the frame
        gif += '\x2C' + littleEndian16(0) + littleEndian16(0) + littleEndian16(frame.width()) +
               littleEndian16(frame.height()) + '\0';
        gif += '\x02'; // minimum code size: clear is 4, end is 5
        QByteArray stream;
        quint32 bits = 0;
        int count = 0;
        const auto put = [&](int code) {
            bits |= quint32(code) << count;
            count += 3;
            while (count >= 8) {
                stream += char(bits & 0xFF);
                bits >>= 8;
                count -= 8;
            }
        };
        for (int y = 0; y < frame.height(); ++y) {
            const uchar *line = frame.constScanLine(y);
            for (int x = 0; x < frame.width(); ++x) {
                put(4);
                put(line[x] & 3);
            }
        }
        put(5);
        if (count > 0)
            stream += char(bits & 0xFF);
        for (int at = 0; at < stream.size(); at += 255) {
            const QByteArray block = stream.mid(at, 255);
            gif += char(block.size()) + block;
        }
        gif += '\0';
    }
    return gif + '\x3B';
}

/** @p image as an 8-bit RGB PNG in Adam7 interlaced passes, which Qt's writer never stores. */
inline QByteArray interlacedPng(const QImage &image)
{
    static const int startX[7] = {0, 4, 0, 2, 0, 1, 0}, startY[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int stepX[7] = {8, 8, 4, 4, 2, 2, 1}, stepY[7] = {8, 8, 8, 4, 4, 2, 2};
    QByteArray rows;
    for (int pass = 0; pass < 7; ++pass) {
        if (startX[pass] >= image.width())
            continue;
        for (int y = startY[pass]; y < image.height(); y += stepY[pass]) {
            rows += '\0'; // no filter
            for (int x = startX[pass]; x < image.width(); x += stepX[pass]) {
                const QRgb colour = image.pixel(x, y);
                rows += char(qRed(colour));
                rows += char(qGreen(colour));
                rows += char(qBlue(colour));
            }
        }
    }
    const QByteArray ihdr = bigEndian32(quint32(image.width())) +
                            bigEndian32(quint32(image.height())) +
                            QByteArray("\x08\x02\0\0\x01", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", qCompress(rows).mid(4)) + pngChunk("IEND", {});
}

/**
 * An Indexed8 @p image as a run-length coded 8-bit BMP (each run at most 255 pixels), whose data
 * no header size tells in advance.
 */
inline QByteArray runLengthBmp(const QImage &image)
{
    QByteArray data;
    for (int y = image.height() - 1; y >= 0; --y) { // bottom row first
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width();) {
            int run = 1;
            while (x + run < image.width() && run < 255 && line[x + run] == line[x])
                ++run;
            data += char(run);
            data += char(line[x]);
            x += run;
        }
        data += QByteArray("\0\0", 2); // end of line
    }
    data += QByteArray("\0\x01", 2); // end of picture
    const quint32 offset = 14 + 40 + 256 * 4;
    QByteArray bmp = "BM" + littleEndian32(offset + quint32(data.size())) + littleEndian32(0) +
                     littleEndian32(offset);
    bmp += littleEndian32(40) + littleEndian32(quint32(image.width())) +
           littleEndian32(quint32(image.height())) + littleEndian16(1) + littleEndian16(8) +
           littleEndian32(1) /* 8-bit runs */ + littleEndian32(quint32(data.size())) +
           littleEndian32(2835) + littleEndian32(2835) + littleEndian32(256) + littleEndian32(0);
    // Entries the picture does not use are magenta, so that a pixel no run wrote stands out.
    for (int i = 0; i < 256; ++i) {
        const QRgb colour = i < image.colorCount() ? image.color(i) : qRgb(255, 0, 255);
        bmp += char(qBlue(colour));
        bmp += char(qGreen(colour));
        bmp += char(qRed(colour));
        bmp += '\0';
    }
    return bmp + data;
}

/**
 * @p image as an uncompressed RGB TIFF whose directory comes first and whose pixels follow in
 * one strip, as scanners and cameras store it: cutting the file cuts into the pixels, not into
 * the directory.
 */
inline QByteArray directoryFirstTiff(const QImage &image)
{
    const quint32 width = quint32(image.width()), height = quint32(image.height());
    constexpr int kEntries = 10;
    const quint32 bitsAt = 8 + 2 + kEntries * 12 + 4;
    const quint32 pixelsAt = bitsAt + 6;
    const auto entry = [](int tag, int type, quint32 count, quint32 value) {
        return littleEndian16(tag) + littleEndian16(type) + littleEndian32(count) +
               (type == 3 && count == 1 ? littleEndian16(int(value)) + littleEndian16(0)
                                        : littleEndian32(value));
    };
    QByteArray tiff = QByteArray("II*\0", 4) + littleEndian32(8) + littleEndian16(kEntries);
    tiff += entry(256, 4, 1, width);              // width
    tiff += entry(257, 4, 1, height);             // height
    tiff += entry(258, 3, 3, bitsAt);             // 8 bits per sample, three samples
    tiff += entry(259, 3, 1, 1);                  // no compression
    tiff += entry(262, 3, 1, 2);                  // RGB
    tiff += entry(273, 4, 1, pixelsAt);           // the strip's offset
    tiff += entry(277, 3, 1, 3);                  // samples per pixel
    tiff += entry(278, 4, 1, height);             // rows per strip: all in one
    tiff += entry(279, 4, 1, width * height * 3); // the strip's size
    tiff += entry(284, 3, 1, 1);                  // samples interleaved
    tiff += littleEndian32(0);                    // no further directory
    tiff += littleEndian16(8) + littleEndian16(8) + littleEndian16(8);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb colour = image.pixel(x, y);
            tiff += char(qRed(colour));
            tiff += char(qGreen(colour));
            tiff += char(qBlue(colour));
        }
    }
    return tiff;
}

/** A complete 8-bit grey PNG of @p width × @p height black pixels. */
inline QByteArray blackPng(quint32 width, quint32 height)
{
    const QByteArray ihdr =
        bigEndian32(width) + bigEndian32(height) + QByteArray("\x08\0\0\0\0", 5);
    // Each row is a filter byte and its pixels; qCompress puts a 4-byte size before the zlib
    // stream.
    const QByteArray rows(int(height * (1 + width)), '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", qCompress(rows).mid(4)) + pngChunk("IEND", {});
}

/**
 * @p jpeg with its frame header changed to declare @p declared pixels and @p padding bytes of
 * comments before its scan: a bomb that looks like a photo to every check but the count of its
 * coded data.
 */
inline QByteArray inflatedJpeg(QByteArray jpeg, const QSize &declared, int padding)
{
    const int scan = jpeg.indexOf("\xFF\xDA");
    const int frame = qMax(jpeg.indexOf("\xFF\xC0"), jpeg.indexOf("\xFF\xC2"));
    if (scan < 0 || frame < 0)
        qFatal("the JPEG to inflate has no frame or scan");
    jpeg[frame + 5] = char(declared.height() >> 8);
    jpeg[frame + 6] = char(declared.height() & 0xFF);
    jpeg[frame + 7] = char(declared.width() >> 8);
    jpeg[frame + 8] = char(declared.width() & 0xFF);
    QByteArray comments;
    for (int left = padding; left > 0;) {
        const int body = qMin(left, 0xFFFF - 2);
        comments += QByteArray("\xFF\xFE", 2) + char((body + 2) >> 8) + char((body + 2) & 0xFF) +
                    QByteArray(body, ' ');
        left -= body;
    }
    jpeg.insert(scan, comments);
    return jpeg;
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
