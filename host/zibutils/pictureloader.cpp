#include "pictureloader.h"

#include "heifdecoder.h"
#include "jpegdecoder.h"
#include "jpegxldecoder.h"
#include "patcheddevice.h"
#include "picturememory.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QImageIOHandler>
#include <QImageReader>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Beyond these a "picture" is a decompression bomb or garbage: the decoded image alone would
// take gigabytes, and no avatar or cover source comes near them.
constexpr qint64 kMaxPixels = 100 * 1000 * 1000;
constexpr int kMaxSide = 32768;

// A picture that decodes to far more than its file holds, and to more than a large photo takes,
// is a decompression bomb: photos and screenshots stay far below this ratio, while zlib's
// tightest stream (PNG, zip TIFF) reaches 1032 and a lossless WebP of one colour 100 000. TIFF
// comes from scanners and cameras, mostly stored as it is or lightly compressed, and its reader
// holds more than the picture while decoding: it is held to a quarter of that.
constexpr qint64 kMostDecodedBytesPerFileByte = 1024;
constexpr qint64 kMostDecodedBytesPerTiffByte = 256;
constexpr qint64 kFreelyDecodedBytes = 64 * 1024 * 1024;

// What phones, cameras and browsers save pictures as. Other formats that some plugin happens to
// read (layered documents, PostScript, camera raw, icons) are refused: their decoders are big
// attack surfaces, some run external programs, and none makes a sensible avatar source.
// HEIC, AVIF and JPEG XL are decoded here, through their codecs' libraries: no image plugin
// needs to be installed for them, and none that is installed sees their bytes.
constexpr PictureLoader::Format kKnownFormats[] = {
    {"JPEG", "jpeg", "jpg jpeg jfif", false},
    {"PNG", "png", "png", false},
    {"GIF", "gif", "gif", false},
    {"BMP", "bmp", "bmp", false},
    {"WebP", "webp", "webp", false},
    {"HEIC", "heif", "heic heif", true},
    {"AVIF", "avif", "avif", true},
    {"TIFF", "tiff", "tif tiff", false},
    {"JPEG XL", "jxl", "jxl", true},
};

bool isWithinSideLimit(const QSize &size)
{
    return size.isValid() && !size.isEmpty() && size.width() <= kMaxSide &&
           size.height() <= kMaxSide;
}

qint64 pixelCount(const QSize &size)
{
    return qint64(size.width()) * qint64(size.height());
}

bool isAcceptableSize(const QSize &size)
{
    return isWithinSideLimit(size) && pixelCount(size) <= kMaxPixels;
}

// The size a JPEG of @p size is decoded at: its own, or the mildest power-of-two reduction that
// brings it under the pixel limit. libjpeg reduces by 1/2, 1/4 and 1/8 while it decodes, so a
// 200 MP phone photo never exists in memory at full size. libjpeg rounds its reductions up; the
// decoder leaves the odd column or row out.
QSize jpegDecodeSize(const QSize &size)
{
    int denominator = 1;
    QSize reduced = size;
    while (pixelCount(reduced) > kMaxPixels) {
        denominator *= 2;
        reduced = QSize(std::max(1, size.width() / denominator),
                        std::max(1, size.height() / denominator));
    }
    return reduced;
}

// Tells the format from the content, asking only the handlers of the formats we accept: a
// handler outside them never sees the bytes, whatever the file's name suggests.
QByteArray detectFormat(QIODevice *device)
{
    // The two formats nearly every picture is in are told by their signatures, without
    // setting up a handler for each format in turn; their handler still reads all the rest.
    // The formats decoded here are told by their signatures alone.
    const QByteArray start = device->seek(0) ? device->peek(256) : QByteArray();
    QByteArray signature = start.startsWith("\xFF\xD8\xFF")        ? "jpeg"
                           : start.startsWith("\x89PNG\r\n\x1A\n") ? "png"
                           : JpegXlDecoder::isJpegXl(start)            ? "jxl"
                                                                       : "";
    if (signature.isEmpty())
        signature = HeifDecoder::formatOf(start);
    for (const PictureLoader::Format *format : PictureLoader::presentFormats()) {
        if (!signature.isEmpty() && signature == format->readerFormat)
            return format->readerFormat;
    }
    for (const PictureLoader::Format *format : PictureLoader::presentFormats()) {
        if (format->decodedHere)
            continue;
        if (!device->seek(0))
            return {};
        QImageReader probe(device, format->readerFormat);
        probe.setAutoDetectImageFormat(false);
        if (probe.canRead())
            return format->readerFormat;
    }
    return {};
}

// libjpeg pads a cut-off scan with grey and reports success, so a truncated JPEG would load as a
// half-grey picture. Walks the marker segments up to the first scan and looks for the end marker
// behind it: entropy-coded data never holds FF D9 (each FF in it is stuffed or a restart marker),
// while an embedded EXIF thumbnail's end marker lies inside an APP1 segment before the scan.
//
// Where the scan starts in @p head, the file's first bytes: -1 for a broken structure, -2 when
// the segments run past @p head and more of the file is needed.
qint64 jpegScanStart(const QByteArray &head, bool wholeFile)
{
    const auto *p = reinterpret_cast<const uchar *>(head.constData());
    const qint64 n = head.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return wholeFile || n >= 4 ? -1 : -2;
    qint64 i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF)
            return -1;
        const uchar marker = p[i + 1];
        if (marker == 0xFF) { // fill byte before a marker
            ++i;
            continue;
        }
        if (marker == 0xD9)
            return -1; // an end before any scan
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2; // markers without a length
            continue;
        }
        const int length = (p[i + 2] << 8) | p[i + 3];
        if (length < 2)
            return -1;
        i += 2 + length;
        if (marker == 0xDA)
            return i <= n ? i : (wholeFile ? -1 : -2);
    }
    return wholeFile ? -1 : -2;
}

// Whether @p bytes hold an end marker, looked for from their end, where it nearly always is.
bool holdsEndMarker(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    for (qint64 i = bytes.size() - 1; i > 0; --i) {
        if (p[i] == 0xD9 && p[i - 1] == 0xFF)
            return true;
    }
    return false;
}

// Where the first scan's data starts in a JPEG whose end marker follows it; -1 for a broken or
// cut-off file.
qint64 completeJpegScanStart(QIODevice *device)
{
    const qint64 position = device->pos();
    const qint64 size = device->size();
    // The segments before the scan (EXIF with its thumbnail, colour profile, XMP) rarely pass
    // 64 KiB; only a file that needs more is read further. A photo is never read whole here.
    qint64 headSize = qMin<qint64>(size, 64 * 1024);
    qint64 scanStart = -2;
    while (scanStart == -2 && device->seek(0)) {
        scanStart = jpegScanStart(device->read(headSize), headSize >= size);
        headSize = qMin(size, headSize * 4);
    }
    bool complete = false;
    if (scanStart >= 0) {
        // The end marker nearly always closes the file: look at its tail first, and walk the
        // rest of the scan only when the tail holds none (data appended after the picture).
        const qint64 tailStart = qMax(scanStart, size - 64 * 1024);
        complete = device->seek(tailStart) && holdsEndMarker(device->read(size - tailStart));
        constexpr qint64 kChunk = 1024 * 1024;
        for (qint64 at = scanStart; !complete && at < tailStart; at += kChunk) {
            // One byte more than the chunk, so that a marker across two chunks is seen.
            const qint64 length = qMin(kChunk + 1, tailStart + 1 - at);
            complete = device->seek(at) && holdsEndMarker(device->read(length));
        }
    }
    device->seek(position);
    return complete ? scanStart : -1;
}

// Whether the scans from @p scanStart on hold at least @p bytes of entropy-coded data: stuffed
// bytes count once, restart markers, fill bytes and the segments between scans (tables,
// comments) not at all. Stops reading as soon as they do, so a real photo is read only as far as
// a small part of its data.
bool jpegScansHold(QIODevice *device, qint64 scanStart, qint64 bytes)
{
    const qint64 position = device->pos();
    if (!device->seek(scanStart))
        return false;
    qint64 counted = 0;
    bool inScan = true;    // in entropy-coded data, not between segments
    bool afterFF = false;  // the last byte was 0xFF
    int lengthBytes = 0;   // of a segment's length still to read
    quint32 length = 0;
    qint64 skip = 0;       // of a segment's body still to pass
    bool nextIsScan = false; // the segment being passed is a scan header
    bool ended = false;
    constexpr qint64 kChunk = 256 * 1024;
    while (!ended && counted < bytes) {
        const QByteArray chunk = device->read(kChunk);
        if (chunk.isEmpty())
            break;
        const auto *p = reinterpret_cast<const uchar *>(chunk.constData());
        const qint64 n = chunk.size();
        for (qint64 i = 0; i < n && !ended && counted < bytes;) {
            if (skip > 0) {
                const qint64 passed = qMin(skip, n - i);
                skip -= passed;
                i += passed;
                inScan = skip == 0 && nextIsScan;
                continue;
            }
            if (lengthBytes > 0) {
                length = (length << 8) | p[i++];
                if (--lengthBytes == 0) {
                    ended = length < 2;
                    skip = length - 2;
                    inScan = skip == 0 && nextIsScan;
                }
                continue;
            }
            if (afterFF) {
                afterFF = false;
                const uchar marker = p[i++];
                if (marker == 0x00) {
                    counted += inScan; // a stuffed 0xFF is data
                } else if (marker == 0xFF) {
                    afterFF = true; // fill
                } else if (marker == 0xD9) {
                    ended = true;
                } else if (marker != 0x01 && (marker < 0xD0 || marker > 0xD7)) {
                    inScan = false;
                    nextIsScan = marker == 0xDA;
                    lengthBytes = 2;
                    length = 0;
                }
                continue;
            }
            if (!inScan) {
                ended = p[i] != 0xFF; // garbage between segments
                afterFF = true;
                ++i;
                continue;
            }
            const auto *ff = static_cast<const uchar *>(std::memchr(p + i, 0xFF, size_t(n - i)));
            const qint64 run = ff ? ff - (p + i) : n - i;
            counted += run;
            i += run;
            if (ff) {
                afterFF = true;
                ++i;
            }
        }
    }
    device->seek(position);
    return counted >= bytes;
}

// What a decoder leaves of a picture: every pixel, or possibly some.
enum class Unwritten {
    None,     // a decode that succeeds has written every pixel
    Possible, // a decoder may stop early or skip pixels and still succeed
};

// A plain image of @p size and @p format whose every byte is zero: black, transparent or the
// first colour of a palette. A decoder that stops early, or skips pixels by design, leaves that
// fill behind, never memory that held another picture. Large ones come straight from the kernel,
// zeroed and not touched until written.
QImage zeroedImage(const QSize &size, QImage::Format format)
{
    const int depth = QImage(1, 1, format).depth();
    const qsizetype line = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
    if (depth <= 0 || size.isEmpty() || line <= 0)
        return {};
    void *memory = std::calloc(size_t(line), size_t(size.height()));
    if (!memory)
        return {};
    QImage image(static_cast<uchar *>(memory), size.width(), size.height(), line, format,
                 std::free, memory);
    if (format == QImage::Format_Indexed8 || depth == 1)
        image.setColorCount(depth == 1 ? 2 : 256);
    return image;
}

QImage plainImage(const QSize &size, QImage::Format format, Unwritten unwritten)
{
    return unwritten == Unwritten::Possible ? zeroedImage(size, format) : QImage(size, format);
}

// @p image turned by @p transformation as Qt's reader turns it, for pictures small enough not to
// need the banded decoder's turn.
QImage turnedUpright(const QImage &image, QImageIOHandler::Transformations transformation)
{
    const QImage mirrored = image.mirrored(transformation & QImageIOHandler::TransformationMirror,
                                           transformation & QImageIOHandler::TransformationFlip);
    // A pure quarter turn keeps the format; one with a mirror in it would not.
    return transformation & QImageIOHandler::TransformationRotate90
               ? mirrored.transformed(QTransform().rotate(90))
               : mirrored;
}

// The size, as stored, of a picture stored at @p size scaled so that upright it just covers
// @p coverSize; @p quarterTurned: the picture is shown on its side.
QSize coveringSize(const QSize &size, const QSize &coverSize, bool quarterTurned)
{
    const QSize upright = quarterTurned ? size.transposed() : size;
    const double factor = std::max(double(coverSize.width()) / upright.width(),
                                   double(coverSize.height()) / upright.height());
    const QSize covering(std::max(1, int(std::lround(upright.width() * factor))),
                         std::max(1, int(std::lround(upright.height() * factor))));
    return quarterTurned ? covering.transposed() : covering;
}

// Whether a picture of @p size in @p format (its reader's, Invalid where not yet told) may be
// decoded from a file of @p fileBytes: what the decoded picture takes, at least 4 bytes a pixel
// once it is shown, against what the file can honestly hold.
bool decodesWithinItsFile(const QSize &size, QImage::Format format, const QByteArray &readerFormat,
                          qint64 fileBytes)
{
    const int depth = format == QImage::Format_Invalid ? 0 : QImage(1, 1, format).depth();
    const qint64 decoded = pixelCount(size) * std::max(4, depth / 8);
    const qint64 ratio =
        readerFormat == "tiff" ? kMostDecodedBytesPerTiffByte : kMostDecodedBytesPerFileByte;
    return decoded <= kFreelyDecodedBytes || decoded <= fileBytes * ratio;
}

// Reads @p device's bytes by offset, a window at a time, for walking a header's blocks without a
// read for each of them. -1 past the end.
class ByteWindow
{
public:
    explicit ByteWindow(QIODevice *device) : m_device(device) {}
    int at(qint64 offset)
    {
        if (offset < m_start || offset >= m_start + m_bytes.size()) {
            constexpr qint64 kWindow = 64 * 1024;
            m_start = offset;
            m_bytes = offset >= 0 && m_device->seek(offset) ? m_device->read(kWindow) : QByteArray();
            if (m_bytes.isEmpty())
                return -1;
        }
        return quint8(m_bytes.at(int(offset - m_start)));
    }
    int littleEndian16(qint64 offset)
    {
        const int low = at(offset), high = at(offset + 1);
        return low < 0 || high < 0 ? -1 : low | high << 8;
    }

private:
    QIODevice *m_device;
    QByteArray m_bytes;
    qint64 m_start = 0;
};

// A GIF is shown as its first frame on the logical screen, and Qt's reader makes the whole
// screen however little of it that frame covers: 35 bytes could claim 100 MP of background.
// Before the first frame the screen holds nothing, so the picture is the part of the screen the
// frame covers: @p patched gets the header of a screen of just that part. False for a file with
// no frame on its screen.
bool cropGifToItsFrame(QIODevice *device, PatchedDevice *patched)
{
    ByteWindow bytes(device);
    const QSize screen(bytes.littleEndian16(6), bytes.littleEndian16(8));
    const int flags = bytes.at(10);
    if (flags < 0)
        return false;
    qint64 at = 13 + ((flags & 0x80) ? 3 << ((flags & 7) + 1) : 0); // the global colour table
    // Extensions (comments, application data, the frame's timing) until the first frame.
    for (int block = bytes.at(at); block == 0x21; block = bytes.at(at)) {
        at += 2;
        for (int length = bytes.at(at); length > 0; length = bytes.at(at))
            at += 1 + length;
        if (bytes.at(at) < 0)
            return false;
        ++at;
    }
    if (bytes.at(at) != 0x2C)
        return false;
    const QRect frame(bytes.littleEndian16(at + 1), bytes.littleEndian16(at + 3),
                      bytes.littleEndian16(at + 5), bytes.littleEndian16(at + 7));
    if (frame.width() < 0 || frame.height() < 0)
        return false;
    // A screen of no size is the frame's, as every reader takes it.
    const QRect shown = screen.isEmpty() ? QRect(QPoint(), frame.size())
                                         : frame.intersected(QRect(QPoint(), screen));
    if (shown.isEmpty())
        return false;
    if (shown == QRect(QPoint(), screen))
        return true;
    const auto littleEndian = [](int value) {
        return QByteArray(1, char(value & 0xFF)) + char(value >> 8);
    };
    patched->patch(6, littleEndian(shown.width()) + littleEndian(shown.height()));
    patched->patch(at + 1, littleEndian(frame.x() - shown.x()) + littleEndian(frame.y() - shown.y()));
    return true;
}

// Qt's TIFF reader allocates the picture before it finds the strips cut short or missing. An
// uncompressed TIFF's rows take at least their size, so one whose file cannot hold them is
// refused before anything is allocated for it. Compressed ones are held to the ratio of a bomb.
bool uncompressedTiffFitsItsFile(QIODevice *device)
{
    ByteWindow bytes(device);
    const bool little = bytes.at(0) == 'I' && bytes.at(1) == 'I';
    if (!little && !(bytes.at(0) == 'M' && bytes.at(1) == 'M'))
        return true; // not a classic TIFF; its reader judges it
    const auto u16 = [&](qint64 at) -> qint64 {
        const int a = bytes.at(at), b = bytes.at(at + 1);
        if (a < 0 || b < 0)
            return -1;
        return little ? a | b << 8 : a << 8 | b;
    };
    const auto u32 = [&](qint64 at) -> qint64 {
        const qint64 a = u16(at), b = u16(at + 2);
        if (a < 0 || b < 0)
            return -1;
        return little ? a | b << 16 : a << 16 | b;
    };
    if (u16(2) != 42)
        return true;
    const qint64 directory = u32(4);
    const qint64 entries = u16(directory);
    if (directory < 0 || entries < 0)
        return true;
    qint64 width = 0, height = 0, bits = 1, samples = 1, compression = 1;
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 entry = directory + 2 + 12 * i;
        const qint64 tag = u16(entry), type = u16(entry + 2), count = u32(entry + 4);
        if (tag < 0 || type < 0 || count < 0)
            return true;
        const qint64 value = type == 3 ? u16(entry + 8) : u32(entry + 8);
        switch (tag) {
        case 256:
            width = value;
            break;
        case 257:
            height = value;
            break;
        case 258: {
            // Bits of each sample: in the entry for up to two, elsewhere for more.
            const qint64 listAt = count * 2 > 4 ? u32(entry + 8) : entry + 8;
            bits = 0;
            for (qint64 s = 0; s < std::min<qint64>(count, 64); ++s)
                bits += std::max<qint64>(0, type == 3 ? u16(listAt + 2 * s) : 0);
            break;
        }
        case 259:
            compression = value;
            break;
        case 277:
            samples = value;
            break;
        default:
            break;
        }
    }
    if (compression != 1 || width <= 0 || height <= 0)
        return true;
    // The bits tag lists every sample; an old file gives one count for all.
    const qint64 pixelBits = std::max<qint64>(bits, samples);
    return height * ((width * pixelBits + 7) / 8) <= device->size();
}

// Qt's BMP reader takes a file that ends before its last row and leaves the missing rows as the
// memory held before. An uncompressed BMP's header tells exactly how many bytes its rows take, so
// one that does not fit its file is refused before anything is allocated for it. Run-length coded
// rows have no size known beforehand; whatever they leave out stays the decode buffer's fill.
bool bmpFitsItsFile(QIODevice *device)
{
    const qint64 position = device->pos();
    const QByteArray head = device->seek(0) ? device->peek(34) : QByteArray();
    if (!device->seek(position) || head.size() < 26)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(head.constData());
    const auto u16 = [p](int at) { return quint32(p[at]) | quint32(p[at + 1]) << 8; };
    const auto u32 = [u16](int at) { return u16(at) | u16(at + 2) << 16; };
    const quint32 pixelsAt = u32(10);
    const quint32 headerSize = u32(14);
    qint64 width = 0, height = 0;
    quint32 bits = 0, compression = 0;
    if (headerSize == 12) { // the oldest header: 16-bit sizes, never compressed
        width = u16(18);
        height = u16(20);
        bits = u16(24);
    } else {
        if (head.size() < 34)
            return false;
        width = qint32(u32(18));
        height = qint32(u32(22));
        bits = u16(28);
        compression = u32(30);
    }
    constexpr quint32 kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields)
        return true;
    const qint64 rowBytes = (qAbs(width) * bits + 31) / 32 * 4;
    return qint64(pixelsAt) + rowBytes * qAbs(height) <= device->size();
}

bool isCoverSize(const QSize &coverSize)
{
    return coverSize.isValid() && !coverSize.isEmpty();
}

// An image of @p size and @p format to decode into: memory of its own, made ready beforehand,
// only for a file that can hold that many pixels (a photo keeps a few per byte). A small file
// whose header claims a huge picture gets a plain image, whose pages its failed decode never
// touches.
QImage decodeBuffer(const QSize &size, QImage::Format format, const QIODevice *device,
                    Unwritten unwritten)
{
    constexpr qint64 kMostPixelsPerByte = 64;
    if (pixelCount(size) <= device->size() * kMostPixelsPerByte) {
        QImage image = PictureMemory::image(size, format);
        if (!image.isNull())
            return image;
    }
    return plainImage(size, format, unwritten);
}

// A picture that Qt's reader decodes and turns: every format but most JPEGs. @p quarterTurned
// tells whether the reader's size is that of the picture on its side.
QImage readWithQt(QIODevice *device, const QByteArray &format, const QSize &coverSize,
                  bool quarterTurned)
{
    QImageReader reader(device, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    const bool isJpeg = format == "jpeg";
    // The header's size first: an absurd or missing size is refused before anything is
    // allocated.
    const QSize size = reader.size();
    if (!isWithinSideLimit(size) || (!isJpeg && pixelCount(size) > kMaxPixels))
        return {};
    if (format == "bmp" && !bmpFitsItsFile(device))
        return {};
    // The reader has read the header: what it reads next must come from where it stopped.
    const qint64 position = device->pos();
    if (format == "tiff" && !uncompressedTiffFitsItsFile(device))
        return {};
    if (!device->seek(position))
        return {};
    const QImage::Format pixelFormat = reader.imageFormat();
    // A JPEG's bound is the count of its coded data, tighter than any ratio (readJpeg).
    if (!isJpeg && !decodesWithinItsFile(size, pixelFormat, format, device->size()))
        return {};
    QSize decodeSize = isJpeg ? jpegDecodeSize(size) : size;
    if (isCoverSize(coverSize)) {
        // Scaled while decoding: a thumbnail of a 12 MP photo never holds the photo in memory.
        const QSize covering = coveringSize(size, coverSize, quarterTurned);
        if (covering.width() < decodeSize.width())
            decodeSize = covering;
    }
    if (decodeSize != size)
        reader.setScaledSize(decodeSize);
    // Decoded into memory prepared beforehand where the reader tells its format and keeps the
    // picture as it is stored; a reader that wants another size or format allocates its own.
    QImage image = decodeBuffer(decodeSize, pixelFormat, device, Unwritten::Possible);
    // A header may understate what the decoder then delivers; the limits hold for the result.
    if (!reader.read(&image) || !isAcceptableSize(image.size()))
        return {};
    return image;
}

QImage readJpeg(QIODevice *device, const QSize &coverSize)
{
    // Before libjpeg sees the stream: a broken structure is refused without decoding anything.
    const qint64 scanStart = completeJpegScanStart(device);
    if (scanStart < 0)
        return {};
    if (!device->seek(0))
        return {};
    JpegDecoder decoder(device);
    if (!decoder.readHeader())
        return {};
    const QSize size = decoder.size();
    if (!isWithinSideLimit(size))
        return {};
    // A header that claims more blocks than the file's coded data can hold is a bomb's: refused
    // before any coefficient or pixel is allocated for it, where a decode would take hundreds of
    // megabytes to find the data missing. Arithmetic codes take less than a bit a block, so for
    // them only a file above the limit is held to a looser bound by its whole size.
    if (const qint64 leastBits = decoder.leastCodedBits(); leastBits > 0) {
        if (!jpegScansHold(device, scanStart, (leastBits + 7) / 8))
            return {};
    } else {
        constexpr qint64 kMostJpegPixelsPerByte = 4096;
        if (pixelCount(size) > kMaxPixels &&
            pixelCount(size) > device->size() * kMostJpegPixelsPerByte)
            return {};
    }
    // The EXIF orientation, from Qt's reader of the header: asked only once the file passed the
    // checks, which a refusal would otherwise take twice as long as. The decoder then reads on
    // from where it stopped.
    QImageIOHandler::Transformations turn;
    {
        const qint64 decoderAt = device->pos();
        if (!device->seek(0))
            return {};
        QImageReader header(device, "jpeg");
        header.setAutoDetectImageFormat(false);
        turn = header.transformation();
        if (!device->seek(decoderAt))
            return {};
    }
    const bool quarter = turn & QImageIOHandler::TransformationRotate90;
    const QImage::Format format = decoder.format();
    if (format == QImage::Format_Invalid)
        return device->seek(0) ? readWithQt(device, "jpeg", coverSize, quarter) : QImage();

    // The stored picture's size after decoding.
    QSize target = jpegDecodeSize(size);
    bool thumbnail = false;
    if (isCoverSize(coverSize)) {
        const QSize covering = coveringSize(size, coverSize, quarter);
        if (covering.width() < target.width()) {
            target = covering;
            thumbnail = true;
        }
    }
    // libjpeg reduces by eighths; this is the smallest reduction whose result still covers the
    // target, as Qt's reader picks it.
    const double factor =
        std::min(double(size.width()) / target.width(), double(size.height()) / target.height());
    const int eighths = std::clamp(int(std::ceil(8 / factor)), 1, 8);
    const QSize scaled = decoder.scaledSize(eighths);
    if (!scaled.isValid())
        return {};
    QImage image;
    if (thumbnail && scaled != target) {
        // Smoothed to the covering size as Qt's reader smooths it, then turned: all of it small.
        QImage decoded(scaled, format);
        if (decoded.isNull() ||
            !decoder.decode(eighths, QImageIOHandler::TransformationNone, &decoded))
            return {};
        image = turnedUpright(
            decoded.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), turn);
    } else {
        // A multi-scan file's coefficients give their memory back as the picture's rows come
        // in, so its pages must not come in beforehand: both would be whole at once. Faulted in
        // by the one decoding thread as it writes, huge pages cost a 48 MP photo a fifth of its
        // opening and gain a 12 MP one a tenth; the heap's small pages keep both within what
        // Qt's reader takes. A quarter turn writes each band down every row of the picture,
        // touching all its pages at the first band, so there they may as well come in
        // beforehand, in parallel.
        const QSize size = quarter ? target.transposed() : target;
        // The decoder writes every pixel or fails.
        image = decoder.hasMultipleScans() && !quarter
                    ? plainImage(size, format, Unwritten::None)
                    : decodeBuffer(size, format, device, Unwritten::None);
        if (image.isNull() || !decoder.decode(eighths, turn, &image))
            return {};
    }
    return isAcceptableSize(image.size()) ? image : QImage();
}

// @p image, upright, reduced to the smallest size that covers @p coverSize where that is
// smaller: for the decoders that cannot reduce while they decode.
QImage coveringPicture(const QImage &image, const QSize &coverSize)
{
    if (image.isNull() || !isCoverSize(coverSize))
        return image;
    const QSize covering = coveringSize(image.size(), coverSize, false);
    return covering.width() < image.width()
               ? image.scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               : image;
}

// Whether a picture of @p size that a decoder of our own turns upright is within the limits
// before it is decoded.
bool isDecodable(const QSize &size, const QByteArray &format, const QIODevice *device)
{
    return isAcceptableSize(size) &&
           decodesWithinItsFile(size, QImage::Format_Invalid, format, device->size());
}

QImage readHeif(QIODevice *device, const QByteArray &format, const QSize &coverSize)
{
    HeifDecoder decoder(device);
    if (!decoder.readHeader(kMaxSide) || !isDecodable(decoder.size(), format, device))
        return {};
    return coveringPicture(decoder.decode(), coverSize);
}

QImage readJpegXl(QIODevice *device, const QSize &coverSize)
{
    JpegXlDecoder decoder(device);
    if (!decoder.readHeader() || !isDecodable(decoder.size(), "jxl", device))
        return {};
    // Plain memory: a file cut short leaves most of its pages untouched. libjxl writes every
    // pixel of a frame it finishes.
    QImage image = plainImage(decoder.size(), decoder.format(), Unwritten::None);
    if (image.isNull() || !decoder.decode(&image))
        return {};
    return coveringPicture(image, coverSize);
}

} // namespace

QVector<const PictureLoader::Format *> PictureLoader::presentFormats()
{
    // Asked once, and every picture that is opened asks. Each format is asked of the plug-in
    // that names it alone: listing all formats would load every image plug-in installed, and
    // the libraries of each, for formats that are refused anyway.
    static const QVector<const Format *> present = [] {
        QVector<const Format *> found;
        for (const Format &format : kKnownFormats)
            if (format.decodedHere || isReadable(format.readerFormat))
                found.append(&format);
        return found;
    }();
    return present;
}

bool PictureLoader::isReadable(const QByteArray &format)
{
    // A handler for the format is made, or the format is unsupported, before any byte is read;
    // an empty device only keeps the handler from reading anything.
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    QImageReader reader(&empty, format);
    reader.setAutoDetectImageFormat(false);
    reader.canRead();
    return reader.error() != QImageReader::UnsupportedFormatError;
}

QImage PictureLoader::read(QIODevice *device, const QSize &coverSize)
{
    const QByteArray format = detectFormat(device);
    if (format.isEmpty() || !device->seek(0))
        return {};
    QImage image;
    if (format == "jpeg") {
        image = readJpeg(device, coverSize);
    } else if (format == "heif" || format == "avif") {
        image = readHeif(device, format, coverSize);
    } else if (format == "jxl") {
        image = readJpegXl(device, coverSize);
    } else if (format == "gif") {
        PatchedDevice cropped(device);
        if (cropGifToItsFrame(device, &cropped))
            image = readWithQt(&cropped, format, coverSize, false);
    } else {
        image = readWithQt(device, format, coverSize, false);
    }
    // Qt tags a file named "...@2x.png" with ratio 2; callers work in the picture's own pixels.
    image.setDevicePixelRatio(1.0);
    return image;
}
