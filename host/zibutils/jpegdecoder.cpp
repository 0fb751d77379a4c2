// How this decoder holds memory:
// - The caller's picture is the caller's; the decoder only writes rows into it.
// - The Session is plain C data that the JpegDecoder owns. libjpeg's error exit jumps back to
//   the guard of the libjpeg call that failed (guarded() below) over libjpeg's own C frames, so
//   nothing between the two has a destructor to skip.
// - What libjpeg allocates is libjpeg's and goes with jpeg_destroy_decompress, with one exception
//   where there is mmap: the coefficient arrays of a multi-scan file are JpegBlockArrays', which
//   hands the rows behind the output pass back as the picture fills (and, under the sanitizers,
//   poisons them). Without mmap they stay in libjpeg's heap to the end.
// - The bands a turned picture is decoded into are PictureMemory's scratch: a pool thread's heap
//   would keep them resident after the decode.

#include "jpegdecoder.h"

#include "jpegblockarrays.h"
#include "picturememory.h"
#include "workerpool.h"

#include <QColorSpace>
#include <QIODevice>
#include <QSemaphore>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace {

// What the source manager reads from the device at a time: the file is never held whole.
constexpr size_t kChunk = 64 * 1024;

// Rows decoded into a band before it is turned into place: 64 rows of 4-byte pixels fill whole
// cache lines of each row of the turned picture, except at the band's two ends.
constexpr int kBandRows = 64;

// libjpeg keeps a progressive file's coefficients for the whole picture, 2 bytes a sample, until
// its last scan is in. Without a limit a small file claiming 32768 x 32768 pixels would have it
// take gigabytes before the reduced picture is written; 1 GiB still holds a 170 MP progressive
// photo without chroma subsampling.
constexpr long kMaxDecoderMemory = 1024L * 1024 * 1024;

// Format_RGB32 is 0xffRRGGBB in native order; the alpha variant makes libjpeg write the 0xff.
// These colour spaces are libjpeg-turbo's, which the build requires.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kRgb32 = JCS_EXT_BGRA;
#else
constexpr J_COLOR_SPACE kRgb32 = JCS_EXT_ARGB;
#endif

} // namespace

struct JpegDecoder::Session
{
    jpeg_decompress_struct info;
    JpegBlockArrays blocks;
    struct
    {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    } error;
    struct
    {
        jpeg_source_mgr manager;
        QIODevice *device;
        bool ended; // the device ran out before libjpeg saw the end marker
        JOCTET buffer[kChunk];
    } source;
    bool cutShort; // a scan's data ended before all of its blocks
    bool multipleScans;
    bool created;
};

namespace {

using Session = JpegDecoder::Session;

Session *sessionOf(j_common_ptr info)
{
    return reinterpret_cast<Session *>(reinterpret_cast<char *>(info) - offsetof(Session, info));
}

Session *sessionOf(j_decompress_ptr info)
{
    return sessionOf(reinterpret_cast<j_common_ptr>(info));
}

[[noreturn]] void exitWithError(j_common_ptr info)
{
    std::longjmp(sessionOf(info)->error.jump, 1);
}

// Runs @p step, libjpeg calls that answer true or false, where libjpeg's error exit comes back
// to: false when libjpeg gave up. The setjmp is in this frame, which outlives every libjpeg call
// @p step makes; @p step must create no object with a destructor.
template<typename Step>
bool guarded(Session *session, const Step &step)
{
    if (setjmp(session->error.jump))
        return false;
    return step();
}

// Nothing is printed: a picture either decodes or is refused. (The two hooks below never call
// it; this is for any other path in libjpeg that would.)
void keepQuiet(j_common_ptr) {}

// Corrupt data inside a scan is mended by libjpeg, as every viewer shows it. A scan that stops
// short is not: libjpeg fills the rest of the picture with grey.
void noteWarning(j_common_ptr info, int level)
{
    if (level >= 0)
        return; // trace messages
    Session *session = sessionOf(info);
    ++session->error.manager.num_warnings;
    if (session->error.manager.msg_code == JWRN_HIT_MARKER)
        session->cutShort = true;
}

void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr info)
{
    auto &source = sessionOf(info)->source;
    qint64 got = source.ended
                     ? 0
                     : source.device->read(reinterpret_cast<char *>(source.buffer), qint64(kChunk));
    if (got <= 0) {
        // libjpeg pads a cut-off scan with grey and carries on; the decode is refused afterwards.
        source.ended = true;
        source.buffer[0] = 0xFF;
        source.buffer[1] = JPEG_EOI;
        got = 2;
    }
    source.manager.next_input_byte = source.buffer;
    source.manager.bytes_in_buffer = size_t(got);
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count)
{
    auto &source = sessionOf(info)->source;
    if (count <= 0)
        return;
    if (size_t(count) <= source.manager.bytes_in_buffer) {
        source.manager.next_input_byte += count;
        source.manager.bytes_in_buffer -= size_t(count);
        return;
    }
    // A long marker segment (a big EXIF thumbnail, a profile) is skipped on the device.
    const qint64 beyond = count - qint64(source.manager.bytes_in_buffer);
    source.manager.bytes_in_buffer = 0;
    if (!source.device->seek(source.device->pos() + beyond))
        source.ended = true;
}

void termSource(j_decompress_ptr) {}

// Reads up to @p count rows into @p rows, fewer at the picture's end, counting them in @p done;
// false when libjpeg gave up.
bool readRows(Session *session, JSAMPROW *rows, int count, int *done)
{
    jpeg_decompress_struct &info = session->info;
    *done = 0;
    return guarded(session, [&] {
        while (*done < count && info.output_scanline < info.output_height) {
            const JDIMENSION got =
                jpeg_read_scanlines(&info, rows + *done, JDIMENSION(count - *done));
            if (got == 0)
                break;
            *done += int(got);
        }
        return true;
    });
}

// Where the stored pixel (x, y) of a w x h picture lands in the picture turned by the flags.
struct Turn
{
    bool quarter;
    bool mirror;
    bool flip;
    int w;
    int h;

    // Reverses Qt's order: the quarter turn takes (x, y) of the mirrored or flipped picture to
    // (h - 1 - y, x).
    int row(int x, int y) const
    {
        if (quarter)
            return mirror ? w - 1 - x : x;
        return flip ? h - 1 - y : y;
    }
    int column(int x, int y) const
    {
        if (quarter)
            return flip ? y : h - 1 - y;
        return mirror ? w - 1 - x : x;
    }
};

// Writes the band of stored rows [@p top, @p top + @p count) to their turned places.
template<typename Pixel>
void placeBand(const uchar *band, qsizetype bandLine, int top, int count, const Turn &turn,
               uchar *picture, qsizetype pictureLine)
{
    count = std::min(count, turn.h - top); // a row beyond an exact reduction is left out
    if (turn.quarter) {
        // Down a column of the band, which is along a row of the turned picture: consecutive
        // stored rows land side by side, and the band's rows stay in the cache across columns.
        const qsizetype rowStep = (turn.mirror ? -1 : 1) * pictureLine;
        const int columnStep = turn.flip ? 1 : -1;
        const qsizetype bandStep = bandLine / qsizetype(sizeof(Pixel));
        uchar *toRow = picture + turn.row(0, top) * pictureLine;
        const int firstColumn = turn.column(0, top);
        for (int x = 0; x < turn.w; ++x, toRow += rowStep) {
            Pixel *to = reinterpret_cast<Pixel *>(toRow) + firstColumn;
            const Pixel *from = reinterpret_cast<const Pixel *>(band) + x;
            for (int r = 0; r < count; ++r, to += columnStep, from += bandStep)
                *to = *from;
        }
        return;
    }
    for (int r = 0; r < count; ++r) {
        const auto *from = reinterpret_cast<const Pixel *>(band + r * bandLine);
        auto *to = reinterpret_cast<Pixel *>(picture + turn.row(0, top + r) * pictureLine);
        if (turn.mirror)
            std::reverse_copy(from, from + turn.w, to);
        else
            std::copy(from, from + turn.w, to);
    }
}

// Bands of decoded rows passed to a second thread that turns them into place while the next
// band is decoded: turning a band costs a good part of decoding it.
class BandRelay
{
public:
    struct Band
    {
        uchar *pixels = nullptr;
        std::vector<JSAMPROW> rows;
        int top = 0;
        int count = 0; // 0: the last band, nothing in it
    };

    // The bands of a 48 MP photo take 6 MiB: their memory goes back to the system as the decode
    // ends, which on a pool thread its heap would keep.
    explicit BandRelay(qsizetype line)
        : m_memory(PictureMemory::scratch(size_t(line) * kBandRows * kBands))
        , m_line(line)
    {
        if (!m_memory)
            return;
        for (int b = 0; b < kBands; ++b) {
            Band &band = m_bands[b];
            band.pixels = m_memory.get() + size_t(line) * kBandRows * size_t(b);
            for (int r = 0; r < kBandRows; ++r)
                band.rows.push_back(band.pixels + r * line);
        }
    }

    // False where the system had no memory for the bands.
    bool isValid() const { return bool(m_memory); }
    qsizetype line() const { return m_line; }

    // Starts the turner on a thread of its own; without a thread free, hand() turns the bands.
    template<typename TurnBand>
    void start(const TurnBand &turnBand)
    {
        m_relayed = WorkerPool::instance()->tryStart([this, &turnBand] { run(turnBand); });
    }

    // The decoding side: the band to fill next, once the turner has done with it.
    Band &nextFree()
    {
        if (m_relayed)
            m_free.acquire();
        return m_bands[m_handed % kBands];
    }
    // Passes the band from nextFree() on; one with nothing in it is the last.
    template<typename TurnBand>
    void hand(const TurnBand &turnBand)
    {
        if (!m_relayed) {
            if (m_bands[m_handed % kBands].count > 0)
                turnBand(m_bands[m_handed % kBands]);
            return;
        }
        ++m_handed;
        m_filled.release();
    }
    // Returns once the turner has placed every band handed on before the last.
    void waitUntilDone()
    {
        if (m_relayed)
            m_done.acquire();
    }

private:
    // The turner's side, up to the band with nothing in it.
    template<typename TurnBand>
    void run(const TurnBand &turnBand)
    {
        for (int taken = 0;; ++taken) {
            m_filled.acquire();
            const Band &band = m_bands[taken % kBands];
            if (band.count == 0)
                break;
            turnBand(band);
            m_free.release();
        }
        m_done.release();
    }

    static constexpr int kBands = 3;
    PictureMemory::Scratch m_memory;
    Band m_bands[kBands];
    qsizetype m_line;
    int m_handed = 0;
    QSemaphore m_free{kBands};
    QSemaphore m_filled;
    QSemaphore m_done;
    bool m_relayed = false;
};

template<typename Pixel>
void mirrorRows(JSAMPROW *rows, int count, int width)
{
    for (int r = 0; r < count; ++r) {
        auto *row = reinterpret_cast<Pixel *>(rows[r]);
        std::reverse(row, row + width);
    }
}

} // namespace

JpegDecoder::JpegDecoder(QIODevice *device)
    : m_session(new Session())
{
    Session &s = *m_session;
    s.info.err = jpeg_std_error(&s.error.manager);
    s.error.manager.error_exit = exitWithError;
    s.error.manager.output_message = keepQuiet;
    s.error.manager.emit_message = noteWarning;
    if (!guarded(m_session, [&s] {
            jpeg_create_decompress(&s.info);
            return true;
        }))
        return;
    s.created = true;
    s.source.device = device;
    s.source.manager.init_source = initSource;
    s.source.manager.fill_input_buffer = fillInputBuffer;
    s.source.manager.skip_input_data = skipInputData;
    s.source.manager.resync_to_restart = jpeg_resync_to_restart;
    s.source.manager.term_source = termSource;
    s.info.src = &s.source.manager;
    s.info.mem->max_memory_to_use = kMaxDecoderMemory;
    s.blocks.install(reinterpret_cast<j_common_ptr>(&s.info));
}

JpegDecoder::~JpegDecoder()
{
    if (m_session->created)
        jpeg_destroy_decompress(&m_session->info); // never fails; unmaps the block arrays
    delete m_session;
}

bool JpegDecoder::readHeader()
{
    Session &s = *m_session;
    return s.created && guarded(m_session, [&s] {
               jpeg_save_markers(&s.info, JPEG_APP0 + 2, 0xFFFF); // ICC profile
               if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK)
                   return false;
               s.multipleScans = jpeg_has_multiple_scans(&s.info);
               return true;
           });
}

QSize JpegDecoder::size() const
{
    return QSize(int(m_session->info.image_width), int(m_session->info.image_height));
}

QImage::Format JpegDecoder::format() const
{
    switch (m_session->info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        return QImage::Format_Grayscale8;
    case JCS_YCbCr:
    case JCS_RGB:
        return QImage::Format_RGB32;
    default:
        return QImage::Format_Invalid;
    }
}

bool JpegDecoder::hasMultipleScans() const
{
    return m_session->multipleScans;
}

qint64 JpegDecoder::leastCodedBits() const
{
    const jpeg_decompress_struct &info = m_session->info;
    if (info.arith_code)
        return 0;
    qint64 blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += qint64(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    return info.progressive_mode ? blocks : 2 * blocks;
}

QSize JpegDecoder::scaledSize(int eighths)
{
    jpeg_decompress_struct &info = m_session->info;
    info.scale_num = unsigned(std::clamp(eighths, 1, 8));
    info.scale_denom = 8;
    if (!guarded(m_session, [&info] {
            jpeg_calc_output_dimensions(&info);
            return true;
        }))
        return {};
    return QSize(int(info.output_width), int(info.output_height));
}

bool JpegDecoder::decode(int eighths, QImageIOHandler::Transformations transformation,
                         QImage *picture)
{
    Session &s = *m_session;
    jpeg_decompress_struct &info = s.info;
    const QImage::Format wanted = format();
    if (!s.created || wanted == QImage::Format_Invalid || picture->format() != wanted)
        return false;
    info.out_color_space = wanted == QImage::Format_Grayscale8 ? JCS_GRAYSCALE : kRgb32;
    info.scale_num = unsigned(std::clamp(eighths, 1, 8));
    info.scale_denom = 8;
    // As Qt's reader decodes at its default quality, so that both give the same pixels.
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    // Read before the decode ends: finishing frees the saved markers.
    QByteArray profile;
    JOCTET *profileData = nullptr;
    unsigned int profileLength = 0;
    if (guarded(m_session,
                [&] { return jpeg_read_icc_profile(&info, &profileData, &profileLength); })) {
        profile = QByteArray(reinterpret_cast<const char *>(profileData), int(profileLength));
        std::free(profileData);
    }
    if (!guarded(m_session, [&] {
            if (!jpeg_start_decompress(&info))
                return false;
            // A multi-scan file has been read whole by now: its coefficients are only read from
            // here on.
            if (!info.buffered_image && jpeg_input_complete(&info))
                s.blocks.releaseBehind();
            return true;
        }))
        return false;

    const bool quarter = transformation & QImageIOHandler::TransformationRotate90;
    const Turn turn{quarter, bool(transformation & QImageIOHandler::TransformationMirror),
                    bool(transformation & QImageIOHandler::TransformationFlip),
                    quarter ? picture->height() : picture->width(),
                    quarter ? picture->width() : picture->height()};
    const int width = int(info.output_width);
    const int height = int(info.output_height);
    if (turn.w > width || turn.h > height || turn.w < width - 1 || turn.h < height - 1 ||
        turn.w <= 0 || turn.h <= 0)
        return false;
    const int pixelBytes = picture->depth() / 8;
    uchar *const bits = picture->bits();
    const qsizetype line = picture->bytesPerLine();
    std::vector<JSAMPROW> rows(kBandRows);

    if (!turn.quarter && turn.w == width && turn.h == height) {
        // Rows that keep their length go straight to their place, mirrored there.
        for (int top = 0; top < height;) {
            const int count = std::min(kBandRows, height - top);
            for (int r = 0; r < count; ++r)
                rows[size_t(r)] = bits + turn.row(0, top + r) * line;
            int got = 0;
            if (!readRows(m_session, rows.data(), count, &got) || got == 0)
                return false;
            if (turn.mirror) {
                if (pixelBytes == 4)
                    mirrorRows<quint32>(rows.data(), got, width);
                else
                    mirrorRows<quint8>(rows.data(), got, width);
            }
            top += got;
        }
    } else {
        const auto place = pixelBytes == 4 ? placeBand<quint32> : placeBand<quint8>;
        BandRelay relay(qsizetype(width) * pixelBytes);
        if (!relay.isValid())
            return false;
        const auto turnBand = [&](const BandRelay::Band &band) {
            place(band.pixels, relay.line(), band.top, band.count, turn, bits, line);
        };
        relay.start(turnBand);
        for (int top = 0;;) {
            BandRelay::Band &band = relay.nextFree();
            int got = 0;
            const bool read =
                top >= height || readRows(m_session, band.rows.data(), kBandRows, &got);
            band.top = top;
            band.count = read ? got : 0;
            relay.hand(turnBand);
            if (!read || got == 0) {
                relay.waitUntilDone();
                if (!read || top < height)
                    return false;
                break;
            }
            top += got;
        }
    }
    if (!guarded(m_session, [&info] { return bool(jpeg_finish_decompress(&info)); }) ||
        s.source.ended || s.cutShort)
        return false;

    if (!profile.isEmpty())
        picture->setColorSpace(QColorSpace::fromIccProfile(profile));
    return true;
}
