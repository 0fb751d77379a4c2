#pragma once

// HEIC, AVIF and JPEG XL files made here with the codecs' own encoders: no Qt plugin writes them
// on every Qt version. Tests that include this link libheif and libjxl.

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QImageIOHandler>

#include "picturebytes.h"

#include <libheif/heif.h>
#include <jxl/encode.h>

#include <cstring>
#include <vector>

namespace PhoneBytes {

/** How the picture is to be turned to be shown, as EXIF numbers it (1: as stored). */
using Orientation = int;

/** How a HEIF file's colour planes are coded; the defaults leave it to the encoder. */
struct PlaneCoding
{
    const char *chroma = nullptr; ///< "420", "422" or "444"
    int matrix = -1;              ///< the colour description's matrix code, written with it
    bool fullRange = true;
};

/**
 * @p image as HEIC (@p av1 false) or AVIF, at quality 90, with irot and imir boxes for EXIF
 * orientation @p orientation, its colour space's profile attached where it has one, and an alpha
 * plane where the image has one; with an EXIF block of orientation @p exif where that is not 0.
 * Empty where no encoder here writes the format.
 */
inline QByteArray heifBytes(const QImage &image, bool av1, Orientation orientation = 1,
                            Orientation exif = 0, const PlaneCoding &coding = {})
{
    // Counted, so that an image plugin that ends its use of libheif leaves the encoders loaded.
    heif_init(nullptr);
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    QByteArray bytes;
    const bool alpha = image.hasAlphaChannel();
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888
                                                      : QImage::Format_RGB888);
    heif_image *picture = nullptr;
    if (heif_context_get_encoder_for_format(context, av1 ? heif_compression_AV1
                                                         : heif_compression_HEVC,
                                            &encoder)
                .code == heif_error_Ok &&
        heif_image_create(pixels.width(), pixels.height(), heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          &picture)
                .code == heif_error_Ok &&
        heif_image_add_plane(picture, heif_channel_interleaved, pixels.width(), pixels.height(), 8)
                .code == heif_error_Ok) {
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
        const size_t line = size_t(pixels.width()) * (alpha ? 4 : 3);
        for (int y = 0; y < pixels.height(); ++y)
            std::memcpy(plane + size_t(y) * size_t(stride), pixels.constScanLine(y), line);
        const QByteArray profile = image.colorSpace().isValid() &&
                                           image.colorSpace() != QColorSpace(QColorSpace::SRgb)
                                       ? image.colorSpace().iccProfile()
                                       : QByteArray();
        if (!profile.isEmpty())
            heif_image_set_raw_color_profile(picture, "prof", profile.constData(),
                                             size_t(profile.size()));
        if (coding.chroma)
            heif_encoder_set_parameter_string(encoder, "chroma", coding.chroma);
        if (coding.matrix >= 0) {
            heif_color_profile_nclx *nclx = heif_nclx_color_profile_alloc();
            nclx->matrix_coefficients = heif_matrix_coefficients(coding.matrix);
            nclx->full_range_flag = coding.fullRange;
            heif_image_set_nclx_color_profile(picture, nclx);
            heif_nclx_color_profile_free(nclx);
        }
        heif_encoder_set_lossy_quality(encoder, 90);
        // The AV1 encoder's default speed takes seconds for a small picture.
        heif_encoder_set_parameter_integer(encoder, "speed", 8);
        heif_encoding_options *options = heif_encoding_options_alloc();
        options->image_orientation = heif_orientation(orientation);
        heif_image_handle *handle = nullptr;
        bool encoded =
            heif_context_encode_image(context, picture, encoder, options, &handle).code ==
            heif_error_Ok;
        if (encoded && exif != 0) {
            // The TIFF structure of a JPEG's EXIF segment, behind its marker and length.
            const QByteArray block = PictureBytes::exifOrientationSegment(quint16(exif)).mid(4);
            encoded = heif_context_add_exif_metadata(context, handle, block.constData(),
                                                     block.size())
                          .code == heif_error_Ok;
        }
        if (handle)
            heif_image_handle_release(handle);
        heif_encoding_options_free(options);
        heif_writer writer{};
        writer.writer_api_version = 1;
        writer.write = [](heif_context *, const void *data, size_t size, void *out) {
            static_cast<QByteArray *>(out)->append(static_cast<const char *>(data), int(size));
            return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
        };
        if (encoded)
            heif_context_write(context, &writer, &bytes);
    }
    if (picture)
        heif_image_release(picture);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    heif_deinit();
    return bytes;
}

/**
 * @p image as JPEG XL: lossless or lossy (distance 1), at 8 or 16 bits a sample, tagged with
 * EXIF orientation @p orientation, with alpha where the image has it, described as sRGB or by
 * its colour space's profile. Empty where the encoder fails.
 */
inline QByteArray jxlBytes(const QImage &image, bool lossless, Orientation orientation = 1,
                           bool sixteenBits = false)
{
    JxlEncoder *encoder = JxlEncoderCreate(nullptr);
    const bool alpha = image.hasAlphaChannel();
    const QImage pixels = image.convertToFormat(sixteenBits ? QImage::Format_RGBA64
                                                            : QImage::Format_RGBA8888);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(pixels.width());
    info.ysize = uint32_t(pixels.height());
    info.bits_per_sample = sixteenBits ? 16 : 8;
    info.num_color_channels = 3;
    info.num_extra_channels = alpha ? 1 : 0;
    info.alpha_bits = alpha ? info.bits_per_sample : 0;
    info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
    info.orientation = JxlOrientation(orientation);
    bool ok = JxlEncoderSetBasicInfo(encoder, &info) == JXL_ENC_SUCCESS;
    const QByteArray profile = image.colorSpace().isValid() &&
                                       image.colorSpace() != QColorSpace(QColorSpace::SRgb)
                                   ? image.colorSpace().iccProfile()
                                   : QByteArray();
    if (ok && profile.isEmpty()) {
        JxlColorEncoding srgb;
        JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
        ok = JxlEncoderSetColorEncoding(encoder, &srgb) == JXL_ENC_SUCCESS;
    } else if (ok) {
        ok = JxlEncoderSetICCProfile(encoder, reinterpret_cast<const uint8_t *>(profile.constData()),
                                     size_t(profile.size())) == JXL_ENC_SUCCESS;
    }
    JxlEncoderFrameSettings *settings = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    if (lossless)
        ok = ok && JxlEncoderSetFrameLossless(settings, JXL_TRUE) == JXL_ENC_SUCCESS;
    else
        ok = ok && JxlEncoderSetFrameDistance(settings, 1.0f) == JXL_ENC_SUCCESS;
    // Alpha, or none: the encoder takes what the basic info declares.
    const JxlPixelFormat format{4, sixteenBits ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8,
                                JXL_NATIVE_ENDIAN, size_t(pixels.bytesPerLine())};
    QImage input = pixels;
    if (!alpha) {
        // Three samples a pixel, packed.
        const int sample = sixteenBits ? 2 : 1;
        QByteArray packed;
        packed.reserve(pixels.width() * pixels.height() * 3 * sample);
        for (int y = 0; y < pixels.height(); ++y) {
            const char *line = reinterpret_cast<const char *>(pixels.constScanLine(y));
            for (int x = 0; x < pixels.width(); ++x)
                packed.append(line + x * 4 * sample, 3 * sample);
        }
        const JxlPixelFormat rgb{3, format.data_type, JXL_NATIVE_ENDIAN, 0};
        ok = ok && JxlEncoderAddImageFrame(settings, &rgb, packed.constData(),
                                           size_t(packed.size())) == JXL_ENC_SUCCESS;
    } else {
        ok = ok && JxlEncoderAddImageFrame(settings, &format, input.constBits(),
                                           size_t(input.sizeInBytes())) == JXL_ENC_SUCCESS;
    }
    JxlEncoderCloseInput(encoder);
    QByteArray bytes;
    std::vector<uint8_t> chunk(64 * 1024);
    JxlEncoderStatus status = ok ? JXL_ENC_NEED_MORE_OUTPUT : JXL_ENC_ERROR;
    while (status == JXL_ENC_NEED_MORE_OUTPUT) {
        uint8_t *next = chunk.data();
        size_t room = chunk.size();
        status = JxlEncoderProcessOutput(encoder, &next, &room);
        bytes.append(reinterpret_cast<const char *>(chunk.data()), int(next - chunk.data()));
    }
    JxlEncoderDestroy(encoder);
    return status == JXL_ENC_SUCCESS ? bytes : QByteArray();
}

} // namespace PhoneBytes
