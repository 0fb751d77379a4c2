#pragma once

// JPEG files that Qt's writer makes none of, written by libjpeg itself. Tests that use these link
// libjpeg.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace LibjpegBytes {

// What libjpeg writes of a picture of @p size in @p components samples a pixel of @p space:
// @p configure sets the compression up after the defaults, @p row(y) gives the samples of row y.
template<typename Configure, typename Row>
QByteArray written(const QSize &size, int components, J_COLOR_SPACE space,
                   const Configure &configure, const Row &row)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &out, &length);
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    configure(info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW samples = row(int(info.next_scanline));
        jpeg_write_scanlines(&info, &samples, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char *>(out), int(length));
    std::free(out);
    return bytes;
}

/**
 * @p image as a CMYK JPEG stored inverted, as Adobe's applications write them, which Qt's reader
 * shows in @p image's colours.
 */
inline QByteArray cmyk(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<JSAMPLE> row(size_t(rgb.width()) * 4);
    return written(
        rgb.size(), 4, JCS_CMYK, [](jpeg_compress_struct &info) { jpeg_set_quality(&info, 90, TRUE); },
        [&](int y) {
            const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x) {
                row[size_t(x) * 4 + 0] = JSAMPLE(qRed(line[x]));
                row[size_t(x) * 4 + 1] = JSAMPLE(qGreen(line[x]));
                row[size_t(x) * 4 + 2] = JSAMPLE(qBlue(line[x]));
                row[size_t(x) * 4 + 3] = 255;
            }
            return row.data();
        });
}

} // namespace LibjpegBytes
