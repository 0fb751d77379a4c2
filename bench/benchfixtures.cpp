#include "benchfixtures.h"

#include "phonebytes.h"
#include "picturebytes.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

std::unique_ptr<QTemporaryDir> BenchFixtures::s_dir;
// Keyed by megapixels, encoding and orientation. Failed attempts are not entered, so they are
// tried again at the next call.
std::map<std::tuple<int, int, int>, QString> BenchFixtures::s_photos;

namespace {

// Exact length of a file from liar(): in both branches the filler takes up what the headers and
// the end leave over.
constexpr int kLiarBytes = 1024;

// Broad gradients with fine grain: a flat or smooth picture compresses to almost nothing and
// decodes much faster than a photo, which would flatter every figure that includes a decode.
QImage photoPixels(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    // The fixed seed gives a picture of one size the same pixels in every run, so its coded size
    // and decoding cost stay comparable.
    quint32 noise = 0x2545F491u;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const int g = 40 + 160 * y / size.height();
        for (int x = 0; x < size.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The top five bits give 0 to 31, so the grain runs from -16 to 15. The low bits of
            // such a generator repeat after short periods and would show as a pattern.
            const int grain = int(noise >> 27) - 16;
            const int r = 30 + 190 * x / size.width();
            const int b = ((x / 64 + y / 64) & 1) ? 180 : 70;
            // Red spans 30 to 219 before the grain, so its sums stay within 14 to 234, and green
            // and blue lie inside that too. The clamps start to matter only if a base range or the
            // grain is widened.
            line[x] = qRgb(qBound(0, r + grain, 255), qBound(0, g + grain, 255),
                           qBound(0, b + grain, 255));
        }
    }
    return image;
}

// Encodes into memory rather than to a file, so that photo() can add the orientation and
// inflatedPhoto() can patch the header before anything is written.
QByteArray jpegBytes(const QImage &image, BenchFixtures::Encoding encoding)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (encoding == BenchFixtures::Progressive) {
        writer.setOptimizedWrite(true);
        writer.setProgressiveScanWrite(true);
    }
    if (!writer.write(image))
        qFatal("cannot encode a fixture photo: %s", qPrintable(writer.errorString()));
    return bytes;
}

// A structurally complete JPEG (start, frame, scan, end) that declares @p size and holds no
// picture: only the header can be read.
QByteArray jpegHeaderOnly(const QSize &size)
{
    QByteArray bytes("\xFF\xD8", 2);
    // The segment length 0x0011 is 17: 8 fixed bytes and 3 for each of the three components.
    // Height comes before width, high byte first, so 6000 becomes 0x17 0x70. The literals contain
    // zero bytes, hence their explicit lengths.
    const QByteArray frame = QByteArray("\xFF\xC0\x00\x11\x08", 5) + char(size.height() >> 8) +
                             char(size.height() & 0xFF) + char(size.width() >> 8) +
                             char(size.width() & 0xFF) +
                             QByteArray("\x03\x01\x22\x00\x02\x11\x00\x03\x11\x00", 10);
    const QByteArray scan("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 14);
    bytes += frame + scan;
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

QSize BenchFixtures::photoSize(int megapixels)
{
    switch (megapixels) {
    case 3:
        return QSize(2000, 1500);
    case 12:
        return QSize(4000, 3000);
    case 48:
        return QSize(8000, 6000);
    default:
        qFatal("no fixture photo of %d MP", megapixels);
    }
}

const char *BenchFixtures::encodingName(Encoding encoding)
{
    switch (encoding) {
    case Baseline:
        return "baseline";
    case Progressive:
        return "progressive";
    case Heic:
        return "heic";
    case Avif:
        break;
    }
    return "avif";
}

QString BenchFixtures::path(const QString &name)
{
    if (!s_dir) {
        s_dir = std::make_unique<QTemporaryDir>();
        if (!s_dir->isValid())
            qFatal("no temporary folder for the fixtures");
    }
    return s_dir->filePath(name);
}

QString BenchFixtures::photo(int megapixels, Encoding encoding, int orientation, QString *why)
{
    const auto key = std::make_tuple(megapixels, int(encoding), orientation);
    const auto found = s_photos.find(key);
    if (found != s_photos.end())
        return found->second;

    const bool jpeg = encoding == Baseline || encoding == Progressive;
    const QString file = path(QStringLiteral("photo-%1mp-o%2-%3%4")
                                  .arg(megapixels)
                                  .arg(orientation)
                                  .arg(QLatin1String(encodingName(encoding)))
                                  .arg(jpeg ? QStringLiteral(".jpg") : QString()));
    if (jpeg) {
        // The pixels stored for orientation 6 lie on their side: 4:3 once turned upright.
        QSize stored = photoSize(megapixels);
        if (orientation == 6)
            stored.transpose();
        QByteArray bytes = jpegBytes(photoPixels(stored), encoding);
        if (orientation != 1)
            bytes = PictureBytes::withExifOrientation(bytes, quint16(orientation));
        writeFile(file, bytes);
    } else {
        const QByteArray bytes =
            orientation == 1
                ? PhoneBytes::heifBytes(photoPixels(photoSize(megapixels)), encoding == Avif)
                : QByteArray();
        if (bytes.isEmpty()) {
            if (why)
                *why = orientation != 1 ? QStringLiteral("only upright %1 photos are written")
                                              .arg(QLatin1String(encodingName(encoding)))
                                        : QStringLiteral("libheif here has no %1 encoder")
                                              .arg(QLatin1String(encodingName(encoding)));
            return QString();
        }
        writeFile(file, bytes);
    }
    s_photos.emplace(key, file);
    return file;
}

QString BenchFixtures::liar(const QByteArray &format, const QSize &size)
{
    QByteArray bytes;
    if (format == "png") {
        // Header, one data chunk of filler and the end: a reader of the header stops at the data.
        const QByteArray header =
            PictureBytes::pngHeaderOnly(quint32(size.width()), quint32(size.height()));
        const QByteArray end = PictureBytes::pngChunk("IEND", {});
        // Relies on the header ending in a chunk as long as the one just built; it is cut off here
        // and put back after the filler.
        const QByteArray start = header.left(header.size() - end.size());
        // The 12 bytes are what a PNG chunk adds around its data: length, type and checksum, four
        // each.
        const int filler = kLiarBytes - header.size() - 12;
        bytes = start + PictureBytes::pngChunk("IDAT", QByteArray(filler, '\x55')) + end;
    } else {
        bytes = jpegHeaderOnly(size);
        // The header takes 35 bytes, so 987 bytes of filler and the 2-byte end marker make 1024.
        // The filler holds no 0xFF, so it cannot be taken for a marker.
        bytes += QByteArray(kLiarBytes - bytes.size() - 2, '\x55');
        bytes += QByteArray("\xFF\xD9", 2);
    }
    const QString file = path(QStringLiteral("liar-%1x%2.%3")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(QString::fromLatin1(format)));
    writeFile(file, bytes);
    return file;
}

QString BenchFixtures::blackPng(const QSize &size)
{
    const QString file =
        path(QStringLiteral("black-%1x%2.png").arg(size.width()).arg(size.height()));
    writeFile(file, PictureBytes::blackPng(quint32(size.width()), quint32(size.height())));
    return file;
}

QString BenchFixtures::inflatedPhoto(const QSize &stored, Encoding encoding, const QSize &declared,
                                     int padding)
{
    const QByteArray bytes =
        PictureBytes::inflatedJpeg(jpegBytes(photoPixels(stored), encoding), declared, padding);
    const QString file = path(QStringLiteral("inflated-%1x%2-%3-as-%4x%5-pad%6.jpg")
                                  .arg(stored.width())
                                  .arg(stored.height())
                                  .arg(encoding == Progressive ? "progressive" : "baseline")
                                  .arg(declared.width())
                                  .arg(declared.height())
                                  .arg(padding));
    writeFile(file, bytes);
    return file;
}

void BenchFixtures::clear()
{
    // The paths have to go with the folder, or photo() would return files that are gone. A later
    // call starts a new folder.
    s_photos.clear();
    s_dir.reset();
}
