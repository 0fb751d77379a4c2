#include "zibutils.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <iterator>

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
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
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
bool jpegHasEndAfterScan(const QByteArray &data)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const int n = data.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    int i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF)
            return false;
        const uchar marker = p[i + 1];
        if (marker == 0xFF) { // fill byte before a marker
            ++i;
            continue;
        }
        if (marker == 0xD9)
            return false; // an end before any scan
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2; // markers without a length
            continue;
        }
        const int length = (p[i + 2] << 8) | p[i + 3];
        if (length < 2)
            return false;
        i += 2 + length;
        if (marker == 0xDA)
            return i <= n && data.indexOf("\xFF\xD9", i) >= 0;
    }
    return false;
}

bool jpegIsComplete(QIODevice *device)
{
    const qint64 position = device->pos();
    if (!device->seek(0))
        return false;
    const QByteArray data = device->readAll();
    device->seek(position);
    return jpegHasEndAfterScan(data);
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
    reader.setAutoTransform(true);
    // The header's size next: an absurd or missing size is refused before anything is allocated.
    const QSize size = reader.size();
    if (!isWithinSideLimit(size) || (!isJpeg && pixelCount(size) > kMaxPixels))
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
    QImage image;
    // A header may understate what the decoder then delivers; the limits hold for the result.
    if (!reader.read(&image) || !isAcceptableSize(image.size()))
        return {};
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
