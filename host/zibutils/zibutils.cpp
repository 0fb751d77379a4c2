#include "zibutils.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

// Beyond these a "picture" is a decompression bomb or garbage: the decoded image alone would
// take gigabytes, and no avatar or cover source comes near them.
constexpr qint64 kMaxPixels = 100 * 1000 * 1000;
constexpr int kMaxSide = 32768;

// What phones, cameras and browsers save pictures as. Other formats that some plugin happens to
// read (layered documents, PostScript, camera raw, icons) are refused: their decoders are big
// attack surfaces, some run external programs, and none makes a sensible avatar source.
struct KnownFormat
{
    const char *name;
    const char *readerFormat; // the key of Qt's image handler
    const char *suffixes;
};
constexpr KnownFormat kKnownFormats[] = {
    {"JPEG", "jpeg", "jpg jpeg jfif"},
    {"PNG", "png", "png"},
    {"GIF", "gif", "gif"},
    {"BMP", "bmp", "bmp"},
    {"WebP", "webp", "webp"},
    {"HEIC", "heif", "heic heif"},
    {"AVIF", "avif", "avif"},
    {"TIFF", "tiff", "tif tiff"},
    {"JPEG XL", "jxl", "jxl"},
};

QVector<const KnownFormat *> presentFormats()
{
    // Asking for the plug-ins' formats walks them all, and every picture that is opened asks.
    static const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QVector<const KnownFormat *> present;
    for (const KnownFormat &format : kKnownFormats)
        if (readable.contains(format.readerFormat))
            present.append(&format);
    return present;
}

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
// 200 MP phone photo never exists in memory at full size. Rounding down keeps Qt's handler on
// the reduction asked for: it picks the largest one whose result still covers the request.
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
    const QByteArray start = device->seek(0) ? device->peek(8) : QByteArray();
    const QByteArray signature = start.startsWith("\xFF\xD8\xFF")        ? "jpeg"
                                 : start.startsWith("\x89PNG\r\n\x1A\n") ? "png"
                                                                         : "";
    for (const KnownFormat *format : presentFormats()) {
        if (!signature.isEmpty() && signature == format->readerFormat)
            return format->readerFormat;
    }
    for (const KnownFormat *format : presentFormats()) {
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

bool jpegIsComplete(QIODevice *device)
{
    const qint64 position = device->pos();
    const qint64 size = device->size();
    // The segments before the scan (EXIF, colour profile, XMP) rarely pass a few hundred
    // kilobytes; only a file that needs more is read further. A photo is never read whole here.
    qint64 headSize = qMin<qint64>(size, 256 * 1024);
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
        complete = device->seek(tailStart) && device->read(size - tailStart).contains("\xFF\xD9");
        constexpr qint64 kChunk = 1024 * 1024;
        for (qint64 at = scanStart; !complete && at < tailStart; at += kChunk) {
            // One byte more than the chunk, so that a marker across two chunks is seen.
            const qint64 length = qMin(kChunk + 1, tailStart + 1 - at);
            complete = device->seek(at) && device->read(length).contains("\xFF\xD9");
        }
    }
    device->seek(position);
    return complete;
}

// Runs @p work over [0, @p count) in one contiguous range per core, the first on this thread,
// and returns when every range is done.
template<typename Work>
void shareOut(int count, Work work)
{
    static QThreadPool *const pool = new QThreadPool;
    const int threads = qMax(1, QThread::idealThreadCount());
    const int per = qMax(1, (count + threads - 1) / threads);
    QSemaphore done;
    int started = 0;
    for (int from = per; from < count; from += per, ++started) {
        pool->start([&work, &done, from, to = qMin(from + per, count)] {
            work(from, to);
            done.release();
        });
    }
    work(0, qMin(per, count));
    done.acquire(started);
}

#ifdef Q_OS_LINUX
void unmapPicture(void *info)
{
    const auto *mapping = static_cast<const std::pair<void *, size_t> *>(info);
    munmap(mapping->first, mapping->second);
    delete mapping;
}
#endif

// An image of @p size and @p format to decode or turn a large picture into. On Linux its memory
// comes in huge pages, touched by all cores at once: faulting in a 48 MP picture 4 KB at a time
// costs as long as a good part of decoding it. Elsewhere, or for small pictures, a plain image.
QImage pictureBuffer(const QSize &size, QImage::Format format)
{
#ifdef Q_OS_LINUX
    constexpr size_t kHugePage = 2 * 1024 * 1024;
    const int depth = QImage(1, 1, format).depth();
    const qsizetype line = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
    const size_t bytes = size_t(line) * size_t(qMax(0, size.height()));
    if (depth >= 8 && bytes >= 4 * kHugePage) {
        const size_t mapped = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void *memory =
            mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            madvise(memory, mapped, MADV_HUGEPAGE);
            auto *first = static_cast<uchar *>(memory);
            shareOut(int((mapped + kHugePage - 1) / kHugePage), [first](int from, int to) {
                for (int page = from; page < to; ++page)
                    first[size_t(page) * kHugePage] = 0;
            });
            return QImage(first, size.width(), size.height(), line, format, unmapPicture,
                          new std::pair<void *, size_t>(memory, mapped));
        }
    }
#endif
    return QImage(size, format);
}

// The 32-bit picture @p image turned upright by @p transformation, as the reader's automatic
// transformation would (mirror and flip first, then a quarter turn clockwise), with the rows of
// the result shared out over the machine's cores: turning a 48 MP photo on one core takes as
// long as a fifth of decoding it.
QImage turnedUpright(const QImage &image, QImageIOHandler::Transformations transformation)
{
    const bool quarter = transformation & QImageIOHandler::TransformationRotate90;
    const bool mirror = transformation & QImageIOHandler::TransformationMirror;
    const bool flip = transformation & QImageIOHandler::TransformationFlip;
    const int w = image.width();
    const int h = image.height();
    QImage turned = pictureBuffer(QSize(quarter ? h : w, quarter ? w : h), image.format());
    if (turned.isNull())
        return turned;
    // Source pixel of result pixel (x, y): after the quarter turn (x, y) comes from (y, h-1-x)
    // of the mirrored or flipped picture, which comes from the picture with x or y reversed.
    const auto source = [&](int x, int y) {
        int sx = quarter ? y : x;
        int sy = quarter ? h - 1 - x : y;
        if (mirror)
            sx = w - 1 - sx;
        if (flip)
            sy = h - 1 - sy;
        return QPoint(sx, sy);
    };
    const QPoint origin = source(0, 0);
    const QPoint alongRow = source(1, 0) - origin;
    const qptrdiff step = qptrdiff(alongRow.y()) * image.bytesPerLine() / 4 + alongRow.x();
    constexpr int kTile = 64;
    // Tiles of 64 x 64 keep the rows a quarter turn reads across in the cache.
    const auto band = [&](int top, int bottom) {
        for (int left = 0; left < turned.width(); left += kTile) {
            const int right = qMin(left + kTile, turned.width());
            for (int y = top; y < bottom; ++y) {
                const QPoint start = source(left, y);
                const auto *from =
                    reinterpret_cast<const quint32 *>(image.constScanLine(start.y())) + start.x();
                auto *to = reinterpret_cast<quint32 *>(turned.scanLine(y));
                for (int x = left; x < right; ++x, from += step)
                    to[x] = *from;
            }
        }
    };
    // Whole tiles of rows to each core.
    shareOut((turned.height() + kTile - 1) / kTile, [&band, &turned](int from, int to) {
        band(from * kTile, qMin(to * kTile, turned.height()));
    });
    return turned;
}

// The same turn for pictures of other depths (grey JPEGs), done by Qt on one core.
QTransform uprightTransform(QImageIOHandler::Transformations transformation)
{
    QTransform turn;
    if (transformation & QImageIOHandler::TransformationRotate90)
        turn.rotate(90);
    turn.scale(transformation & QImageIOHandler::TransformationMirror ? -1 : 1,
               transformation & QImageIOHandler::TransformationFlip ? -1 : 1);
    return turn;
}

QImage decodePicture(QIODevice *device, const QSize &coverSize)
{
    const QByteArray format = detectFormat(device);
    if (format.isEmpty() || !device->seek(0))
        return {};
    const bool isJpeg = format == "jpeg";
    // Before libjpeg sees the stream: a broken structure is refused without its warnings.
    if (isJpeg && !jpegIsComplete(device))
        return {};
    QImageReader reader(device, format);
    reader.setAutoDetectImageFormat(false);
    // A JPEG's orientation is applied here, on all cores; other formats turn themselves.
    reader.setAutoTransform(!isJpeg);
    // The header's size next: an absurd or missing size is refused before anything is allocated.
    const QSize size = reader.size();
    if (!isWithinSideLimit(size) || (!isJpeg && pixelCount(size) > kMaxPixels))
        return {};
    // A JPEG above the limit is decoded reduced, but one that claims far more pixels than its
    // bytes can code (every 8 x 8 block takes at least a bit) is a bomb's header, refused before
    // a reduced picture is allocated for it.
    constexpr qint64 kMostJpegPixelsPerByte = 4096;
    if (isJpeg && pixelCount(size) > kMaxPixels &&
        pixelCount(size) > device->size() * kMostJpegPixelsPerByte)
        return {};
    QSize decodeSize = isJpeg ? jpegDecodeSize(size) : size;
    if (coverSize.isValid() && !coverSize.isEmpty()) {
        // Scaled while decoding: a thumbnail of a 12 MP photo never holds the photo in memory.
        const double factor = std::max(double(coverSize.width()) / size.width(),
                                       double(coverSize.height()) / size.height());
        const QSize covering(std::max(1, int(std::lround(size.width() * factor))),
                             std::max(1, int(std::lround(size.height() * factor))));
        if (covering.width() < decodeSize.width())
            decodeSize = covering;
    }
    if (decodeSize != size)
        reader.setScaledSize(decodeSize);
    // Decoded into memory prepared beforehand where the reader tells its format; a reader that
    // wants another size or format allocates its own.
    // Only for a file that can hold that many pixels (a photo keeps a few per byte): a small
    // file whose header claims a huge picture gets a plain image, which its failed decode never
    // touches.
    constexpr qint64 kMostPixelsPerByte = 64;
    QImage image = pixelCount(decodeSize) <= device->size() * kMostPixelsPerByte
                       ? pictureBuffer(decodeSize, reader.imageFormat())
                       : QImage();
    // A header may understate what the decoder then delivers; the limits hold for the result.
    if (!reader.read(&image) || !isAcceptableSize(image.size()))
        return {};
    if (isJpeg && reader.transformation() != QImageIOHandler::TransformationNone) {
        if (image.depth() == 32)
            image = turnedUpright(image, reader.transformation());
        else
            image = image.transformed(uprightTransform(reader.transformation()));
        if (image.isNull())
            return {};
    }
    // Qt tags a file named "...@2x.png" with ratio 2; callers work in the picture's own pixels.
    image.setDevicePixelRatio(1.0);
    return image;
}

// Where the build puts the catalogues in this library's resources, and their base names: the
// identifier texts and the source-text captions of the form and the host widgets.
const QString kCatalogueDir = QStringLiteral(":/avatarkit/translations/");
const char *const kCatalogues[] = {"avatarkit", "avatarkit-ui"};
const QString kFallbackLanguage = QStringLiteral("en");

bool isShipped(const QString &language)
{
    return QFile::exists(kCatalogueDir + QLatin1String(kCatalogues[0]) + QLatin1Char('_') +
                         language + QLatin1String(".qm"));
}

// The first of the locale's languages that we ship, trying "de_AT" before "de"; empty when none.
QString shippedLanguage(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return kFallbackLanguage;
    const QStringList languages = locale.uiLanguages();
    for (QString name : languages) {
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
        for (;;) {
            if (isShipped(name))
                return name;
            const int cut = name.lastIndexOf(QLatin1Char('_'));
            if (cut <= 0)
                break;
            name.truncate(cut);
        }
    }
    return {};
}

} // namespace

bool ZibUtils::installTranslations(const QLocale &locale)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Owned by the application; a later call swaps them rather than stacking a second set, and
    // a new application object starts afresh.
    static QPointer<QTranslator> installed[std::size(kCatalogues)];
    for (QPointer<QTranslator> &translator : installed)
        delete translator.data(); // removes itself from the application

    QString language = shippedLanguage(locale);
    const bool found = !language.isEmpty();
    if (!found)
        language = kFallbackLanguage;
    for (size_t i = 0; i < std::size(kCatalogues); ++i) {
        auto *translator = new QTranslator(app);
        if (!translator->load(kCatalogueDir + QLatin1String(kCatalogues[i]) + QLatin1Char('_') +
                              language + QLatin1String(".qm"))) {
            delete translator;
            continue;
        }
        QCoreApplication::installTranslator(translator);
        installed[i] = translator;
    }
    return found;
}

QVector<ZibUtils::PictureFormat> ZibUtils::pictureFormats()
{
    QVector<PictureFormat> formats;
    for (const KnownFormat *format : presentFormats())
        formats.append({QString::fromLatin1(format->name),
                        QString::fromLatin1(format->suffixes).split(QLatin1Char(' '))});
    return formats;
}

QPixmap ZibUtils::loadFromPath(const QString &path)
{
    const QImage image = readPicture(path);
    if (image.isNull())
        return {};
    return QPixmap::fromImage(image);
}

QImage ZibUtils::readPicture(const QString &path, const QSize &coverSize)
{
    // Only regular files: a FIFO or a device node would block the reader or never end.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() == 0)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decodePicture(&file, coverSize);
}

double ZibUtils::screenDeviceRatio(QWidget *widget)
{
    return widget ? widget->devicePixelRatioF() : 1.0;
}

QString ZibUtils::getMessageBoxTitle(QMessageBox::Icon icon)
{
    const char *id = "ID_MessageBox_Information";
    const char *fallback = "Information";
    switch (icon) {
    case QMessageBox::Warning:
        id = "ID_MessageBox_Warning";
        fallback = "Warning";
        break;
    case QMessageBox::Critical:
        id = "ID_MessageBox_Critical";
        fallback = "Error";
        break;
    case QMessageBox::Question:
        id = "ID_MessageBox_Question";
        fallback = "Question";
        break;
    case QMessageBox::Information:
    case QMessageBox::NoIcon:
        break;
    }
    // qtTrId answers with the identifier itself when the catalogue has no text for it; a user
    // must never read "ID_MessageBox_Warning" in a title bar.
    const QString title = qtTrId(id);
    return title == QLatin1String(id) ? QString::fromLatin1(fallback) : title;
}
