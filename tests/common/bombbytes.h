#pragma once

// Picture files that decompress far past their size, and files whose headers claim more pixels
// than they hold: made here, a few bytes to a few hundred kilobytes each, never committed.
// Tests that use these link zlib.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <zlib.h>

#include "picturebytes.h"

namespace BombBytes {

/** A zlib stream of @p count zero bytes, compressed as tightly as zlib can, a megabyte a time. */
inline QByteArray zlibZeros(qint64 count)
{
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
        qFatal("zlib cannot start");
    static const QByteArray zeros(1024 * 1024, '\0');
    QByteArray out;
    char buffer[64 * 1024];
    int flush = Z_NO_FLUSH;
    do {
        const qint64 take = qMin<qint64>(count, zeros.size());
        count -= take;
        flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(take);
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, int(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

/**
 * A complete PNG of @p width × @p height zero pixels, 8-bit grey (@p channels 1) or RGBA
 * (@p channels 4), with @p padding bytes of a private chunk that no reader needs: it makes the
 * file as large as an honest one of that size without changing the picture.
 */
inline QByteArray flatPng(quint32 width, quint32 height, int channels, int padding = 0)
{
    using namespace PictureBytes;
    const char colourType = channels == 4 ? '\x06' : '\0';
    const QByteArray ihdr = bigEndian32(width) + bigEndian32(height) + '\x08' + colourType +
                            QByteArray("\0\0\0", 3);
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr);
    if (padding > 0)
        png += pngChunk("prVt", QByteArray(padding, '\0'));
    const qint64 rows = qint64(height) * (1 + qint64(width) * channels);
    return png + pngChunk("IDAT", zlibZeros(rows)) + pngChunk("IEND", {});
}

/** How the rows of rowStripTiff are stored. */
enum class Rows {
    Zip,    // each row a zip-compressed strip of its own, as many writers store it
    Shared, // uncompressed, every row's strip the same bytes: the tags claim more than the file
};

/**
 * A TIFF of @p width × @p height zero RGBA pixels, a strip a row, followed by @p padding bytes
 * that no reader needs.
 */
inline QByteArray rowStripTiff(quint32 width, quint32 height, Rows rows, int padding = 0)
{
    using PictureBytes::littleEndian16;
    using PictureBytes::littleEndian32;
    const bool zip = rows == Rows::Zip;
    const QByteArray strip =
        zip ? zlibZeros(qint64(width) * 4) : QByteArray(int(width * 4), '\0');
    constexpr int kEntries = 12;
    const quint32 bitsAt = 8 + 2 + kEntries * 12 + 4;
    const quint32 offsetsAt = bitsAt + 8;
    const quint32 countsAt = offsetsAt + 4 * height;
    const quint32 stripsAt = countsAt + 4 * height;
    const auto entry = [](int tag, int type, quint32 count, quint32 value) {
        return littleEndian16(tag) + littleEndian16(type) + littleEndian32(count) +
               (type == 3 && count == 1 ? littleEndian16(int(value)) + littleEndian16(0)
                                        : littleEndian32(value));
    };
    QByteArray tiff = QByteArray("II*\0", 4) + littleEndian32(8) + littleEndian16(kEntries);
    tiff += entry(256, 4, 1, width);
    tiff += entry(257, 4, 1, height);
    tiff += entry(258, 3, 4, bitsAt);    // 8 bits in each of four samples
    tiff += entry(259, 3, 1, zip ? 8 : 1);
    tiff += entry(262, 3, 1, 2);         // RGB
    tiff += entry(273, 4, height, offsetsAt);
    tiff += entry(277, 3, 1, 4);         // samples per pixel
    tiff += entry(278, 4, 1, 1);         // a row per strip
    tiff += entry(279, 4, height, countsAt);
    tiff += entry(284, 3, 1, 1);         // samples interleaved
    tiff += entry(317, 3, 1, 1);         // no predictor
    tiff += entry(338, 3, 1, 2);         // the fourth sample is alpha, not premultiplied
    tiff += littleEndian32(0);
    tiff += littleEndian16(8) + littleEndian16(8) + littleEndian16(8) + littleEndian16(8);
    QByteArray offsets, counts;
    for (quint32 row = 0; row < height; ++row) {
        offsets += littleEndian32(stripsAt + (zip ? row * quint32(strip.size()) : 0));
        counts += littleEndian32(quint32(strip.size()));
    }
    tiff += offsets + counts;
    for (quint32 row = 0; row < (zip ? height : 1); ++row)
        tiff += strip;
    return tiff + QByteArray(padding, '\0');
}

/**
 * A GIF whose logical screen is @p screen and whose only frame is @p frame (Indexed8, up to
 * four colours) at @p at.
 */
inline QByteArray gifOnScreen(const QImage &frame, const QSize &screen, const QPoint &at)
{
    QByteArray gif = PictureBytes::gifBytes({frame});
    gif.replace(6, 4,
                PictureBytes::littleEndian16(screen.width()) +
                    PictureBytes::littleEndian16(screen.height()));
    // The image descriptor follows the header, the colour table and the control extension.
    const int descriptor = 13 + 12 + 8;
    Q_ASSERT(gif.at(descriptor) == '\x2C');
    gif.replace(descriptor + 1, 4,
                PictureBytes::littleEndian16(at.x()) + PictureBytes::littleEndian16(at.y()));
    return gif;
}

/** @p file (a HEIF or AVIF file) with the size its first "ispe" property claims set to @p size. */
inline QByteArray withClaimedExtent(QByteArray file, const QSize &size)
{
    const int at = file.indexOf("ispe");
    if (at < 0)
        return {};
    file.replace(at + 8, 8,
                 PictureBytes::bigEndian32(quint32(size.width())) +
                     PictureBytes::bigEndian32(quint32(size.height())));
    return file;
}

} // namespace BombBytes
