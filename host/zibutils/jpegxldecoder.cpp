#include "jpegxldecoder.h"

#include "jpegxlframeextent.h"
#include "workerpool.h"

#include <QByteArray>
#include <QColorSpace>
#include <QIODevice>

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr qint64 kChunk = 1024 * 1024;
// What libjxl may take beside the picture it writes: a few planes of the frame in its own
// formats, and its tables.
constexpr size_t kMostBytesPerPixel = 24;
constexpr size_t kMostFixedBytes = 32 * 1024 * 1024;

// libjxl's allocations through its memory manager, counted against a budget from all its
// threads. Each block keeps its size
// in front of it, at the alignment malloc gives.
struct Budget
{
    std::atomic<size_t> used{0};
    std::atomic<size_t> most{std::numeric_limits<size_t>::max()};
};

constexpr size_t kBlockHeader = alignof(std::max_align_t);

void *allocate(void *opaque, size_t size)
{
    auto *budget = static_cast<Budget *>(opaque);
    if (size > budget->most.load() ||
        budget->used.fetch_add(size) + size > budget->most.load()) {
        budget->used.fetch_sub(size);
        return nullptr;
    }
    auto *block = static_cast<unsigned char *>(std::malloc(size + kBlockHeader));
    if (!block) {
        budget->used.fetch_sub(size);
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    return block + kBlockHeader;
}

void release(void *opaque, void *address)
{
    if (!address)
        return;
    auto *block = static_cast<unsigned char *>(address) - kBlockHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    static_cast<Budget *>(opaque)->used.fetch_sub(size);
    std::free(block);
}

} // namespace

struct JpegXlDecoder::Session
{
    QIODevice *device = nullptr;
    Budget budget;
    JxlDecoder *decoder = nullptr;
    void *runner = nullptr;
    QByteArray input; // what libjxl has not taken yet
    bool closed = false;
    JxlBasicInfo info{};
    bool hasInfo = false;

    // The next event, fed from the device as libjxl asks.
    JxlDecoderStatus next()
    {
        for (;;) {
            const JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
            if (status != JXL_DEC_NEED_MORE_INPUT || closed)
                return status;
            const size_t left = JxlDecoderReleaseInput(decoder);
            input = input.right(int(left)) + device->read(kChunk);
            JxlDecoderSetInput(decoder, reinterpret_cast<const uint8_t *>(input.constData()),
                               size_t(input.size()));
            if (device->atEnd()) {
                JxlDecoderCloseInput(decoder);
                closed = true;
            }
        }
    }
};

bool JpegXlDecoder::isJpegXl(const QByteArray &start)
{
    const JxlSignature signature = JxlSignatureCheck(
        reinterpret_cast<const uint8_t *>(start.constData()), size_t(start.size()));
    return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

JpegXlDecoder::JpegXlDecoder(QIODevice *device) : m_session(new Session)
{
    m_session->device = device;
}

JpegXlDecoder::~JpegXlDecoder()
{
    if (m_session->decoder)
        JxlDecoderDestroy(m_session->decoder);
    if (m_session->runner)
        JxlThreadParallelRunnerDestroy(m_session->runner);
    delete m_session;
}

bool JpegXlDecoder::readHeader()
{
    Session &s = *m_session;
    // A cut frame is told here, before libjxl takes the whole frame's memory to find it.
    if (s.decoder || JpegXlFrameExtent::isCut(s.device) || !s.device->seek(0))
        return false;
    const JxlMemoryManager memory{&s.budget, allocate, release};
    s.decoder = JxlDecoderCreate(&memory);
    // Its threads are set before it starts; they are started when the frame is decoded. libjxl
    // counts every CPU online, also those this process may not run on, and each thread takes
    // buffers of its own.
    const size_t threads = std::min(JxlThreadParallelRunnerDefaultNumWorkerThreads(),
                                    size_t(WorkerPool::usableCpuCount()));
    s.runner = JxlThreadParallelRunnerCreate(&memory, threads);
    if (!s.decoder || !s.runner ||
        JxlDecoderSetParallelRunner(s.decoder, JxlThreadParallelRunner, s.runner) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSubscribeEvents(s.decoder, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                                 JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS)
        return false;
    // The header is small: libjxl's budget is that of a tiny picture until its size is known.
    s.budget.most = kMostFixedBytes;
    JxlDecoderSetInput(s.decoder, nullptr, 0);
    if (s.next() != JXL_DEC_BASIC_INFO ||
        JxlDecoderGetBasicInfo(s.decoder, &s.info) != JXL_DEC_SUCCESS)
        return false;
    s.hasInfo = s.info.xsize > 0 && s.info.ysize > 0;
    return s.hasInfo;
}

QSize JpegXlDecoder::size() const
{
    const Session &s = *m_session;
    if (!s.hasInfo || s.info.xsize > uint32_t(std::numeric_limits<int>::max()) ||
        s.info.ysize > uint32_t(std::numeric_limits<int>::max()))
        return {};
    const QSize stored(int(s.info.xsize), int(s.info.ysize));
    // Orientations 5 to 8 lie on their side.
    return s.info.orientation >= JXL_ORIENT_TRANSPOSE ? stored.transposed() : stored;
}

QImage::Format JpegXlDecoder::format() const
{
    const JxlBasicInfo &info = m_session->info;
    const bool deep = info.bits_per_sample > 8;
    const bool alpha = info.alpha_bits > 0;
    if (info.num_color_channels == 1 && !alpha)
        return deep ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
    if (!alpha)
        return deep ? QImage::Format_RGBX64 : QImage::Format_RGBX8888;
    if (info.alpha_premultiplied)
        return deep ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA8888_Premultiplied;
    return deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888;
}

bool JpegXlDecoder::decode(QImage *picture)
{
    Session &s = *m_session;
    if (!s.hasInfo || picture->size() != size() || picture->format() != format())
        return false;
    const size_t pixels = size_t(s.info.xsize) * size_t(s.info.ysize);
    s.budget.most = kMostFixedBytes + pixels * kMostBytesPerPixel;
    const bool grey = picture->format() == QImage::Format_Grayscale8 ||
                      picture->format() == QImage::Format_Grayscale16;
    const JxlPixelFormat pixelFormat{grey ? 1u : 4u,
                                     s.info.bits_per_sample > 8 ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8,
                                     JXL_NATIVE_ENDIAN, size_t(picture->bytesPerLine())};
    for (;;) {
        switch (s.next()) {
        case JXL_DEC_COLOR_ENCODING: {
            // Lossy pixels can be had in any space libjxl describes: sRGB, what nearly every
            // screen shows. Lossless ones come in the file's own.
            JxlColorEncoding srgb;
            std::memset(&srgb, 0, sizeof srgb);
            srgb.color_space = s.info.num_color_channels == 1 ? JXL_COLOR_SPACE_GRAY
                                                              : JXL_COLOR_SPACE_RGB;
            srgb.white_point = JXL_WHITE_POINT_D65;
            srgb.primaries = JXL_PRIMARIES_SRGB;
            srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
            srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
            if (!s.info.uses_original_profile)
                JxlDecoderSetPreferredColorProfile(s.decoder, &srgb);
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t needed = 0;
            if (JxlDecoderImageOutBufferSize(s.decoder, &pixelFormat, &needed) !=
                    JXL_DEC_SUCCESS ||
                needed > size_t(picture->sizeInBytes()) ||
                JxlDecoderSetImageOutBuffer(s.decoder, &pixelFormat, picture->bits(),
                                            size_t(picture->sizeInBytes())) != JXL_DEC_SUCCESS)
                return false;
            break;
        }
        case JXL_DEC_FULL_IMAGE: {
            // The first frame is the picture; an animation's others are not wanted.
            size_t profileSize = 0;
            if (JxlDecoderGetICCProfileSize(s.decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                            &profileSize) == JXL_DEC_SUCCESS &&
                profileSize > 0 && profileSize < size_t(kMostFixedBytes)) {
                QByteArray profile(int(profileSize), '\0');
                if (JxlDecoderGetColorAsICCProfile(
                        s.decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                        reinterpret_cast<uint8_t *>(profile.data()), profileSize) ==
                    JXL_DEC_SUCCESS) {
                    const QColorSpace space = QColorSpace::fromIccProfile(profile);
                    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
                        picture->setColorSpace(space);
                }
            }
            return true;
        }
        default:
            // An error, the end of the file before a frame, or an event not asked for.
            return false;
        }
    }
}
