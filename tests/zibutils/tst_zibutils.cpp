#include <zibutils.h>

#include <QApplication>
#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTranslator>
#include <QWidget>
#include <QtTest>

#include "bombbytes.h"
#include "childprocess.h"
#include "phonebytes.h"
#include "picturebytes.h"
#include "pixelhelpers.h"
#include "processstatus.h"
#include "testpictures.h"

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace {

using PictureBytes::bigEndian32;
using PictureBytes::blackPng;
using PictureBytes::encoded;
using PictureBytes::gifBytes;
using PictureBytes::pngChunk;
using PictureBytes::pngHeaderOnly;

// Noise keeps the compressed data large, so that cutting a file in half cuts into its pixels.
using TestPictures::noisePicture;

// The quadrants picture as an Indexed8 frame, for gifBytes.
QImage indexedQuadrants(const QSize &size)
{
    return PixelHelpers::quadrants(size).toImage().convertToFormat(
        QImage::Format_Indexed8,
        {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)});
}

// @p image in @p format as the format's Qt writer stores it, tagged with @p transformation, in
// progressive scans where the format has them and @p progressive asks; empty when no writer here
// stores that (or, for GIF, a hand-made file; for HEIC, AVIF and JPEG XL, their codecs' own
// encoders, lossy).
QByteArray
written(const QImage &image, const QByteArray &format,
        QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone,
        bool progressive = false)
{
    const bool upright = transformation == QImageIOHandler::TransformationNone;
    if (format == "gif")
        return upright ? gifBytes({indexedQuadrants(image.size())}) : QByteArray();
    if (format == "heif" || format == "avif")
        return upright ? PhoneBytes::heifBytes(image, format == "avif") : QByteArray();
    if (format == "jxl")
        return upright ? PhoneBytes::jxlBytes(image, false) : QByteArray();
    return PictureBytes::written(image, format, transformation, progressive);
}

// Formats the loader reads, by the key of their Qt handler, as rows of a table.
void addFormatRows()
{
    for (const char *format : {"jpeg", "png", "gif", "bmp", "webp", "heif", "avif", "tiff", "jxl"})
        QTest::newRow(format) << QByteArray(format);
}

// Skips a test of @p format (a Qt handler's key, which is each format's suffix too) where the
// loader does not read it here: no plugin for it is installed.
void skipWithoutPlugin(const QByteArray &format)
{
    const QVector<ZibUtils::PictureFormat> formats = ZibUtils::pictureFormats();
    if (std::none_of(formats.begin(), formats.end(), [&format](const ZibUtils::PictureFormat &f) {
            return f.suffixes.contains(QString::fromLatin1(format));
        }))
        QSKIP(qPrintable(
            QStringLiteral("no image plugin reads %1 here").arg(QString::fromLatin1(format))));
}

QString verifyQuadrants(const QImage &shown, const QPoint (&at)[4], const QColor (&colours)[4],
                        int tolerance)
{
    for (int i = 0; i < 4; ++i) {
        const QColor got = shown.pixelColor(at[i]);
        if (!PixelHelpers::near(got, colours[i], tolerance))
            return QStringLiteral("at (%1, %2): %3, expected %4")
                .arg(at[i].x())
                .arg(at[i].y())
                .arg(got.name(), colours[i].name());
    }
    return {};
}

// The quadrants of a 64 × 32 picture shown as stored.
QString verifyUprightQuadrants(const QImage &shown, int tolerance)
{
    return verifyQuadrants(shown, {{8, 4}, {56, 4}, {8, 28}, {56, 28}},
                           {Qt::red, Qt::green, Qt::blue, Qt::yellow}, tolerance);
}

// Reads and writes big-endian unsigned values of @p width bytes (0, 4 or 8) in place.
quint64 readBigEndian(const QByteArray &data, int at, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | quint8(data.at(at + i));
    return value;
}

void writeBigEndian(QByteArray &data, int at, int width, quint64 value)
{
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        data[at + i] = char(value & 0xFF);
}

struct Box
{
    int at = -1;
    int size = 0;
};

// The first box of @p type among the boxes laid one after another in [@p from, @p to).
Box findBox(const QByteArray &data, int from, int to, const char *type)
{
    for (int at = from; at + 8 <= to;) {
        const int size = int(readBigEndian(data, at, 4));
        if (size < 8)
            return {};
        if (data.mid(at + 4, 4) == type)
            return {at, size};
        at += size;
    }
    return {};
}

// @p file (a HEIF or AVIF file as Qt's plugins write it) with an "irot" property on its primary
// item: the picture is to be shown turned @p quarterTurns × 90° anticlockwise. No plugin here
// writes one. Empty when the file's layout is not the simple one this expects.
QByteArray withItemRotation(QByteArray file, int quarterTurns)
{
    const Box meta = findBox(file, 0, file.size(), "meta");
    if (meta.at < 0)
        return {};
    const int metaEnd = meta.at + meta.size;
    const Box pitm = findBox(file, meta.at + 12, metaEnd, "pitm");
    const Box iloc = findBox(file, meta.at + 12, metaEnd, "iloc");
    const Box iprp = findBox(file, meta.at + 12, metaEnd, "iprp");
    if (pitm.at < 0 || iloc.at < 0 || iprp.at < 0 || file.at(pitm.at + 8) != 0)
        return {};
    const quint64 primary = readBigEndian(file, pitm.at + 12, 2);
    const Box ipco = findBox(file, iprp.at + 8, iprp.at + iprp.size, "ipco");
    const Box ipma = findBox(file, iprp.at + 8, iprp.at + iprp.size, "ipma");
    // One-byte property indices only, and the item data behind everything that grows.
    if (ipco.at < 0 || ipma.at < ipco.at || iloc.at > ipco.at ||
        readBigEndian(file, ipma.at + 8, 4))
        return {};
    int properties = 0;
    for (int at = ipco.at + 8; at < ipco.at + ipco.size; at += int(readBigEndian(file, at, 4)))
        ++properties;

    // The primary item's list of properties in the association box.
    int countAt = -1;
    int at = ipma.at + 16;
    for (quint64 entry = readBigEndian(file, ipma.at + 12, 4); entry > 0; --entry) {
        const quint64 item = readBigEndian(file, at, 2);
        const int count = quint8(file.at(at + 2));
        if (item == primary)
            countAt = at + 2;
        at += 3 + count;
    }
    if (countAt < 0 || properties >= 127)
        return {};
    const int insertAt = countAt + 1 + quint8(file.at(countAt));

    // Everything behind meta moves by what is inserted: the irot box and one association byte.
    constexpr int kGrowth = 9 + 1;
    const int version = file.at(iloc.at + 8);
    const int offsetSize = quint8(file.at(iloc.at + 12)) >> 4;
    const int lengthSize = quint8(file.at(iloc.at + 12)) & 15;
    const int baseSize = quint8(file.at(iloc.at + 13)) >> 4;
    const int indexSize = version > 0 ? quint8(file.at(iloc.at + 13)) & 15 : 0;
    const int idSize = version < 2 ? 2 : 4;
    int pos = iloc.at + 14;
    quint64 items = readBigEndian(file, pos, idSize);
    pos += idSize;
    for (; items > 0; --items) {
        pos += idSize;
        int method = 0;
        if (version > 0) {
            method = int(readBigEndian(file, pos, 2) & 15);
            pos += 2;
        }
        pos += 2; // data reference index
        const int baseAt = pos;
        pos += baseSize;
        const int extents = int(readBigEndian(file, pos, 2));
        pos += 2;
        for (int e = 0; e < extents; ++e) {
            pos += indexSize;
            if (method == 0 && baseSize == 0)
                writeBigEndian(file, pos, offsetSize,
                               readBigEndian(file, pos, offsetSize) + kGrowth);
            pos += offsetSize + lengthSize;
        }
        if (method == 0 && baseSize > 0)
            writeBigEndian(file, baseAt, baseSize, readBigEndian(file, baseAt, baseSize) + kGrowth);
    }

    for (const Box &box : {meta, iprp})
        writeBigEndian(file, box.at, 4, quint64(box.size + kGrowth));
    writeBigEndian(file, ipco.at, 4, quint64(ipco.size + 9));
    writeBigEndian(file, ipma.at, 4, quint64(ipma.size + 1));
    file[countAt] = char(file.at(countAt) + 1);
    file.insert(insertAt, char(0x80 | (properties + 1))); // essential, as a transformation is
    file.insert(ipco.at + ipco.size, QByteArray("\0\0\0\x09irot", 8) + char(quarterTurns & 3));
    return file;
}

enum OrientationTag { ExifAfterJfif, ItemRotation, WriterTransformation };

// The 35-byte header of a baseline JPEG that claims 20000 x 20000 colour pixels, its scan begun.
const QByteArray kJpegClaiming20000("\xFF\xD8\xFF\xC0\x00\x11\x08\x4E\x20\x4E\x20\x03\x01\x22\x00"
                                    "\x02\x11\x00\x03\x11\x00\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11"
                                    "\x03\x11\x00\x3F\x00",
                                    35);

const char kPeakOfLoading[] = "--peak-of-loading";

// The child's side of loadingCostsWhatThePictureTakes: loads the file at @p path as a user's file
// and prints the picture's size and the most resident memory the load added, or "-1" where the
// peak cannot be reset.
int printPeakOfLoading(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A file that is no picture has every image plugin asked and loaded: their code is not what
    // a picture costs.
    QTemporaryDir dir;
    const QString junk = PictureBytes::savedBytes(dir, QStringLiteral("junk"), "not a picture");
    if (!ZibUtils::loadFromPath(junk).isNull())
        return 1;
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
        std::printf("-1\n");
        return 0;
    }
    clear.close();
    const qint64 before = ProcessStatus::bytes("VmRSS");
    const QPixmap pixmap = ZibUtils::loadFromPath(QString::fromLocal8Bit(argv[2]));
    const qint64 peak = ProcessStatus::bytes("VmHWM") - before;
    std::printf("%d %d %lld\n", pixmap.width(), pixmap.height(), peak);
    return 0;
}

class TitleTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *, const char *sourceText, const char *, int) const override
    {
        return qstrcmp(sourceText, "ID_MessageBox_Warning") == 0 ? QStringLiteral("Achtung")
                                                                 : QString();
    }
};

} // namespace

class TstZibUtils : public QObject
{
    Q_OBJECT

private slots:
    void loadFromPath_data();
    void loadFromPath();
    void everyFormatLoads_data();
    void everyFormatLoads();
    void gifGivesItsFirstFrame();
    void orientationIsApplied_data();
    void orientationIsApplied();
    void phoneFormatsTurnAsJpegDoes_data();
    void phoneFormatsTurnAsJpegDoes();
    void phoneFormatsKeepAlphaAndProfile_data();
    void phoneFormatsKeepAlphaAndProfile();
    void everyJpegOrientationTurnsAsQtDoes_data();
    void everyJpegOrientationTurnsAsQtDoes();
    void sideLimitHoldsInEveryFormat_data();
    void sideLimitHoldsInEveryFormat();
    void coverSizeGivesTheUprightPictureThatCoversIt_data();
    void coverSizeGivesTheUprightPictureThatCoversIt();
    void jpegAboveThePixelLimitIsDecodedReduced_data();
    void jpegAboveThePixelLimitIsDecodedReduced();
    void loadingCostsWhatThePictureTakes_data();
    void loadingCostsWhatThePictureTakes();
    void pictureComesInItsOwnPixels_data();
    void pictureComesInItsOwnPixels();
#ifdef Q_OS_UNIX
    void loadFromPathRefusesFifoWithoutBlocking();
#endif
    void screenDeviceRatioIsOneWithoutWidget();
    void messageBoxTitle_data();
    void messageBoxTitle();
    void messageBoxTitleIsTranslatedWhenCatalogueHasIt();

private:
    QString writeFile(const QString &name, const QByteArray &content);

    QTemporaryDir m_dir;
};

QString TstZibUtils::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    return path;
}

void TstZibUtils::loadFromPath_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("expectedSize"); // invalid: a null pixmap is expected

    const QByteArray png = encoded(noisePicture(QSize(64, 48)), "PNG");
    const QByteArray jpeg = encoded(noisePicture(QSize(64, 48)), "JPEG", 90);
    QVERIFY(png.size() > 1000 && jpeg.size() > 1000);

    QTest::newRow("valid PNG") << "ok.png" << png << QSize(64, 48);
    QTest::newRow("valid JPEG") << "ok.jpg" << jpeg << QSize(64, 48);
    QTest::newRow("1 x 1 PNG") << "dot.png" << encoded(QImage(1, 1, QImage::Format_ARGB32), "PNG")
                               << QSize(1, 1);
    QTest::newRow("PNG named .jpg") << "named-wrong.jpg" << png << QSize(64, 48);
    QTest::newRow("empty") << "empty.png" << QByteArray() << QSize();
    QTest::newRow("truncated PNG") << "cut.png" << png.left(png.size() / 2) << QSize();
    QTest::newRow("truncated JPEG") << "cut.jpg" << jpeg.left(jpeg.size() * 2 / 3) << QSize();
    QTest::newRow("JPEG header only") << "head.jpg" << jpeg.left(200) << QSize();
    // Where the end marker is looked for: behind 320 KB of metadata, not at the file's end.
    QByteArray metadata = jpeg;
    const int jfifEnd = 4 + ((quint8(jpeg.at(4)) << 8) | quint8(jpeg.at(5)));
    for (int i = 0; i < 5; ++i)
        metadata.insert(jfifEnd, QByteArray("\xFF\xE2\xFF\xFF", 4) + QByteArray(65533, '\0'));
    QTest::newRow("JPEG with 320 KB of metadata") << "profile.jpg" << metadata << QSize(64, 48);
    QTest::newRow("JPEG with 320 KB of metadata, truncated")
        << "profile-cut.jpg" << metadata.left(metadata.size() - jpeg.size() / 3) << QSize();
    QTest::newRow("JPEG with 200 KB appended")
        << "trailer.jpg" << jpeg + QByteArray(200 * 1024, '\0') << QSize(64, 48);
    QTest::newRow("truncated JPEG with 200 KB appended")
        << "cut-trailer.jpg" << jpeg.left(jpeg.size() * 2 / 3) + QByteArray(200 * 1024, '\0')
        << QSize();
    QTest::newRow("text named .png")
        << "text.png" << QByteArray("not a picture at all\n") << QSize();
    QTest::newRow("text named .jpg")
        << "text.jpg" << QByteArray("\xFF\xD8 but then text") << QSize();
    QTest::newRow("random bytes .bmp")
        << "noise.bmp" << encoded(noisePicture(QSize(8, 8)), "PPM").mid(20) << QSize();
    QTest::newRow("TIFF header only") << "scan.tif" << QByteArray("II*\0\x08\0\0\0", 8) << QSize();
    // Complete pictures in formats that Qt reads but the loader does not accept.
    const QImage small = noisePicture(QSize(16, 16));
    QTest::newRow("PPM named .png") << "portable.png" << encoded(small, "PPM") << QSize();
    QTest::newRow("ICO") << "icon.ico" << encoded(small, "ICO") << QSize();
    QTest::newRow("TGA") << "targa.tga" << encoded(small, "TGA") << QSize();
    QTest::newRow("SVG") << "drawing.svg"
                         << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" "
                                       "height=\"16\"><rect width=\"16\" height=\"16\"/></svg>")
                         << QSize();
    // Files that KDE's plugins read when asked for their format, named as the accepted formats
    // are: neither the name nor the plugins may let them in. PSD among them: a layered
    // document, no phone format. The digital negative is a
    // TIFF file too, one whose filtered samples the TIFF reader does not decode.
    const QByteArray others[][2] = {
        {"psd", PictureBytes::psdBytes(16, 16, qRgb(200, 40, 10))},
        {"eps", PictureBytes::epsBytes(16)},
        {"xcf", PictureBytes::xcfBytes(16, qRgb(200, 40, 10))},
        {"dng", PictureBytes::dngBytes(64)},
    };
    // Where a plugin for the format is installed (KDE's, which Debian has for Qt 5 only), it
    // must read the file, or the row would not show that the plugins cannot let it in; without
    // one the row still shows that the name cannot.
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    for (const auto &[format, bytes] : others) {
        if (!readable.contains(format))
            continue;
        QBuffer buffer;
        buffer.setData(bytes);
        QVERIFY2(QImageReader(&buffer, format).canRead(), format.constData());
    }
    QTest::newRow("PSD named .png") << "photo.png" << others[0][1] << QSize();
    QTest::newRow("EPS named .jpg") << "photo.jpg" << others[1][1] << QSize();
    QTest::newRow("XCF named .png") << "photo.png" << others[2][1] << QSize();
    QTest::newRow("camera raw (DNG) named .jpg") << "photo.jpg" << others[3][1] << QSize();
    QTest::newRow("header claims 20000 x 20000")
        << "bomb.png" << pngHeaderOnly(20000, 20000) << QSize();
    // A JPEG above the limit is decoded reduced, but not one whose bytes cannot hold it.
    QTest::newRow("1 KB JPEG claims 20000 x 20000")
        << "bomb.jpg" << kJpegClaiming20000 + QByteArray(987, '\x55') + QByteArray("\xFF\xD9", 2)
        << QSize();
    QTest::newRow("header claims side of 40000")
        << "strip.png" << pngHeaderOnly(40000, 1) << QSize();
    // Complete and flat, so only the pixel limit can refuse it; JPEGs that big are reduced
    // instead (jpegAboveThePixelLimitIsDecodedReduced).
    QTest::newRow("complete PNG of 10001 x 10000")
        << "huge.png" << blackPng(10001, 10000) << QSize();
    QTest::newRow("missing file") << "" << QByteArray() << QSize();
    QTest::newRow("directory") << "." << QByteArray() << QSize();
}

void TstZibUtils::loadFromPath()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QSize, expectedSize);
    QVERIFY(m_dir.isValid());

    QString path = m_dir.filePath(QStringLiteral("does-not-exist.png"));
    if (fileName == QLatin1String(".")) {
        path = m_dir.path();
    } else if (!fileName.isEmpty()) {
        path = m_dir.filePath(fileName);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
    }

    const QPixmap pixmap = ZibUtils::loadFromPath(path);
    if (expectedSize.isValid())
        QCOMPARE(pixmap.size(), expectedSize);
    else
        QVERIFY2(
            pixmap.isNull(),
            qPrintable(QStringLiteral("loaded %1 x %2").arg(pixmap.width()).arg(pixmap.height())));
}

void TstZibUtils::everyFormatLoads_data()
{
    QTest::addColumn<QByteArray>("format");
    addFormatRows();
}

void TstZibUtils::everyFormatLoads()
{
    QFETCH(QByteArray, format);
    skipWithoutPlugin(format);
    const QSize size(64, 32);
    const QByteArray bytes = written(PixelHelpers::quadrants(size).toImage(), format);
    if (bytes.isEmpty())
        QSKIP("no image plugin writes this format here");
    // No suffix: the loader tells the format from the content.
    const QString path = writeFile(QStringLiteral("picture-") + QString::fromLatin1(format), bytes);
    QVERIFY(!path.isEmpty());

    const QImage shown = ZibUtils::loadFromPath(path).toImage();
    QCOMPARE(shown.size(), size);
    const QString wrong = verifyUprightQuadrants(shown, 40);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TstZibUtils::gifGivesItsFirstFrame()
{
    skipWithoutPlugin("gif");
    QImage second = indexedQuadrants(QSize(64, 32));
    second.fill(2); // all blue
    const QString path = writeFile(QStringLiteral("animated.gif"),
                                   gifBytes({indexedQuadrants(QSize(64, 32)), second}));
    const QImage shown = ZibUtils::loadFromPath(path).toImage();
    QCOMPARE(shown.size(), QSize(64, 32));
    const QString wrong = verifyUprightQuadrants(shown, 0);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TstZibUtils::orientationIsApplied_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("tag"); // how the orientation gets into the file
    // An EXIF block after the JFIF one, as editors leave it; Qt's JPEG writer turns the pixels
    // instead of storing an orientation.
    QTest::newRow("JPEG with EXIF") << QByteArray("jpeg") << int(ExifAfterJfif);
    QTest::newRow("HEIC with irot") << QByteArray("heif") << int(ItemRotation);
    QTest::newRow("AVIF with irot") << QByteArray("avif") << int(ItemRotation);
    QTest::newRow("TIFF") << QByteArray("tiff") << int(WriterTransformation);
}

void TstZibUtils::orientationIsApplied()
{
    QFETCH(QByteArray, format);
    QFETCH(int, tag);
    skipWithoutPlugin(format);
    // Stored 64 × 32 with the orientation "turn 90° clockwise to show".
    const QImage stored = PixelHelpers::quadrants(QSize(64, 32)).toImage();
    QByteArray bytes;
    switch (tag) {
    case ExifAfterJfif:
        bytes = PictureBytes::withExifOrientation(written(stored, format), 6);
        break;
    case ItemRotation:
        bytes = withItemRotation(written(stored, format), 3);
        break;
    default:
        bytes = written(stored, format, QImageIOHandler::TransformationRotate90);
        break;
    }
    if (bytes.isEmpty())
        QSKIP("no image writer here makes a file of this format to store an orientation in");
    const QString path =
        writeFile(QStringLiteral("portrait-") + QString::fromLatin1(format), bytes);

    const QImage shown = ZibUtils::loadFromPath(path).toImage();
    QCOMPARE(shown.size(), QSize(32, 64));
    // Turned clockwise: the stored left column is now the top row, read right to left.
    const QString wrong = verifyQuadrants(shown, {{8, 8}, {24, 8}, {8, 56}, {24, 56}},
                                          {Qt::blue, Qt::red, Qt::yellow, Qt::green}, 40);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TstZibUtils::phoneFormatsTurnAsJpegDoes_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("orientation"); // as EXIF numbers it
    QTest::addColumn<int>("exif");        // an EXIF block's orientation besides; 0: none
    for (const char *format : {"heif", "avif", "jxl"}) {
        for (int orientation = 1; orientation <= 8; ++orientation)
            QTest::addRow("%s, orientation %d", format, orientation)
                << QByteArray(format) << orientation << 0;
    }
    // HEIF turns by its own boxes; an EXIF block's orientation is to be ignored, not applied
    // again.
    QTest::newRow("heif, orientation 6, EXIF saying 3") << QByteArray("heif") << 6 << 3;
}

void TstZibUtils::phoneFormatsTurnAsJpegDoes()
{
    QFETCH(QByteArray, format);
    QFETCH(int, orientation);
    QFETCH(int, exif);
    const QImage stored = PixelHelpers::quadrants(QSize(64, 32)).toImage();
    const QByteArray bytes = format == "jxl"
                                 ? PhoneBytes::jxlBytes(stored, false, orientation)
                                 : PhoneBytes::heifBytes(stored, format == "avif", orientation,
                                                         exif);
    QVERIFY(!bytes.isEmpty());
    const QString path = writeFile(QStringLiteral("turned"), bytes);
    // What Qt's reader makes of a JPEG of the same pixels and orientation.
    QImageReader qt(writeFile(QStringLiteral("turned.jpg"),
                              PictureBytes::withExifOrientation(written(stored, "jpeg"),
                                                                quint16(orientation))));
    qt.setAutoTransform(true);
    const QImage expected = qt.read();

    const QImage shown = ZibUtils::readPicture(path);
    QCOMPARE(shown.size(), expected.size());
    for (const QPoint at : {QPoint(1, 1), QPoint(3, 3), QPoint(1, 3), QPoint(3, 1)}) {
        const QPoint centre(at.x() * shown.width() / 4, at.y() * shown.height() / 4);
        QVERIFY2(PixelHelpers::near(shown.pixelColor(centre), expected.pixelColor(centre), 40),
                 qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                .arg(centre.x())
                                .arg(centre.y())
                                .arg(shown.pixelColor(centre).name(),
                                     expected.pixelColor(centre).name())));
    }
}

void TstZibUtils::phoneFormatsKeepAlphaAndProfile_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<bool>("sixteenBits");
    QTest::newRow("heif") << QByteArray("heif") << false << false;
    QTest::newRow("avif") << QByteArray("avif") << false << false;
    QTest::newRow("jxl, lossless") << QByteArray("jxl") << true << false;
    QTest::newRow("jxl, lossless, 16 bits") << QByteArray("jxl") << true << true;
}

void TstZibUtils::phoneFormatsKeepAlphaAndProfile()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, lossless);
    QFETCH(bool, sixteenBits);
    // Opaque red on the left, half-transparent blue on the right, described in Display P3.
    QImage stored(64, 32, QImage::Format_ARGB32);
    stored.fill(qRgba(0, 0, 255, 128));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            stored.setPixel(x, y, qRgba(220, 30, 30, 255));
    stored.setColorSpace(QColorSpace::DisplayP3);
    const QByteArray bytes = format == "jxl"
                                 ? PhoneBytes::jxlBytes(stored, lossless, 1, sixteenBits)
                                 : PhoneBytes::heifBytes(stored, format == "avif");
    QVERIFY(!bytes.isEmpty());

    const QImage shown = ZibUtils::readPicture(writeFile(QStringLiteral("alpha"), bytes));
    QCOMPARE(shown.size(), stored.size());
    QVERIFY(shown.hasAlphaChannel());
    QCOMPARE(shown.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    const QColor red = shown.pixelColor(8, 16), blue = shown.pixelColor(56, 16);
    QVERIFY2(PixelHelpers::near(red, QColor(220, 30, 30), 12), qPrintable(red.name()));
    QVERIFY2(qAbs(blue.alpha() - 128) <= 4 && PixelHelpers::near(blue.toRgb(), QColor(0, 0, 255), 24),
             qPrintable(blue.name(QColor::HexArgb)));
}

void TstZibUtils::everyJpegOrientationTurnsAsQtDoes_data()
{
    QTest::addColumn<bool>("grey");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    // Large enough for several tiles and bands of the turn; grey JPEGs take another path.
    for (const bool grey : {false, true}) {
        for (int orientation = 1; orientation <= 8; ++orientation)
            QTest::addRow("%s, orientation %d", grey ? "grey" : "colour", orientation)
                << grey << false << orientation << QSize(300, 170);
    }
    // Many bands of the turn.
    for (const int orientation : {1, 5, 6, 8})
        QTest::addRow("colour, 3 MP, orientation %d", orientation)
            << false << false << orientation << QSize(2100, 1500);
    // Above 32 MiB, decoded into memory of its own in huge pages, which a progressive picture
    // fills as its rows come, while its coefficients go back behind them.
    for (const int orientation : {1, 6})
        QTest::addRow("progressive, 8.6 MP, orientation %d", orientation)
            << false << true << orientation << QSize(4096, 2100);
}

void TstZibUtils::everyJpegOrientationTurnsAsQtDoes()
{
    QFETCH(bool, grey);
    QFETCH(bool, progressive);
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QImage stored(size, QImage::Format_RGB32);
    for (int y = 0; y < stored.height(); ++y) {
        for (int x = 0; x < stored.width(); ++x)
            stored.setPixel(
                x, y,
                qRgb(x * 255 / size.width(), y * 255 / size.height(), (x / 20 + y / 20) % 2 * 255));
    }
    if (grey)
        stored = stored.convertToFormat(QImage::Format_Grayscale8);
    const QByteArray bytes = PictureBytes::withExifOrientation(
        written(stored, "jpeg", QImageIOHandler::TransformationNone, progressive),
        quint16(orientation));
    const QString path = writeFile(QStringLiteral("orientation-%1.jpg").arg(orientation), bytes);

    QImageReader qt(path);
    qt.setAutoTransform(true);
    const QImage expected = QPixmap::fromImage(qt.read()).toImage();
    QVERIFY(!expected.isNull());
    QCOMPARE(ZibUtils::loadFromPath(path).toImage(), expected);
}

void TstZibUtils::sideLimitHoldsInEveryFormat_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("accepted");
    // WebP holds at most 16383 on a side; libheif itself refuses a side of 32768.
    for (const char *format : {"jpeg", "png", "gif", "bmp", "avif", "tiff", "jxl"}) {
        QTest::addRow("%s 32768 wide", format) << QByteArray(format) << 32768 << true;
        QTest::addRow("%s 32769 wide", format) << QByteArray(format) << 32769 << false;
    }
}

void TstZibUtils::sideLimitHoldsInEveryFormat()
{
    QFETCH(QByteArray, format);
    QFETCH(int, width);
    QFETCH(bool, accepted);
    skipWithoutPlugin(format);
    // Complete pictures: only the side limit can refuse the wider one.
    const QByteArray bytes = written(PixelHelpers::quadrants(QSize(width, 8)).toImage(), format);
    if (bytes.isEmpty())
        QSKIP("no image plugin writes a picture this wide in this format here");
    const QString path = writeFile(QStringLiteral("strip-") + QString::fromLatin1(format), bytes);

    const QPixmap pixmap = ZibUtils::loadFromPath(path);
    if (accepted)
        QCOMPARE(pixmap.size(), QSize(width, 8));
    else
        QVERIFY(pixmap.isNull());
}

void TstZibUtils::coverSizeGivesTheUprightPictureThatCoversIt_data()
{
    QTest::addColumn<int>("orientation"); // EXIF
    QTest::addColumn<QSize>("coverSize");
    QTest::addColumn<QSize>("expectedSize");
    // Of a 640 x 480 photo; a quarter comes straight out of libjpeg, other sizes are smoothed.
    QTest::newRow("a quarter") << 1 << QSize(160, 120) << QSize(160, 120);
    QTest::newRow("between eighths") << 1 << QSize(100, 60) << QSize(100, 75);
    // Upright 480 x 640: the upright picture has to cover the cover.
    QTest::newRow("turned, a quarter") << 6 << QSize(120, 90) << QSize(120, 160);
    QTest::newRow("turned, between eighths") << 6 << QSize(100, 60) << QSize(100, 133);
    QTest::newRow("turned and mirrored, between eighths") << 5 << QSize(100, 60) << QSize(100, 133);
    QTest::newRow("larger than the photo") << 6 << QSize(1000, 1000) << QSize(480, 640);
}

void TstZibUtils::coverSizeGivesTheUprightPictureThatCoversIt()
{
    QFETCH(int, orientation);
    QFETCH(QSize, coverSize);
    QFETCH(QSize, expectedSize);
    const QString path =
        writeFile(QStringLiteral("cover.jpg"),
                  PictureBytes::withExifOrientation(written(noisePicture(QSize(640, 480)), "jpeg"),
                                                    quint16(orientation)));
    QImageReader qt(path);
    const bool quarter = qt.transformation() & QImageIOHandler::TransformationRotate90;
    if (expectedSize != (quarter ? QSize(480, 640) : QSize(640, 480)))
        qt.setScaledSize(quarter ? expectedSize.transposed() : expectedSize);
    qt.setAutoTransform(true);
    const QImage expected = qt.read();
    QCOMPARE(expected.size(), expectedSize);

    QCOMPARE(ZibUtils::readPicture(path, coverSize), expected);
}

void TstZibUtils::jpegAboveThePixelLimitIsDecodedReduced_data()
{
    QTest::addColumn<quint16>("orientation"); // EXIF orientation; 0: none
    QTest::addColumn<QSize>("expectedSize");
    QTest::newRow("108 MP landscape") << quint16(0) << QSize(6000, 4500);
    QTest::newRow("108 MP turned upright") << quint16(6) << QSize(4500, 6000);
}

void TstZibUtils::jpegAboveThePixelLimitIsDecodedReduced()
{
    QFETCH(quint16, orientation);
    QFETCH(QSize, expectedSize);
    // A 12000 × 9000 phone photo: red on the left, blue on the right. Made once; two colours in
    // an indexed image keep making it quick and small.
    static QByteArray photo;
    if (photo.isEmpty()) {
        QImage image(12000, 9000, QImage::Format_Indexed8);
        image.setColorTable({qRgb(220, 20, 20), qRgb(20, 20, 220)});
        for (int y = 0; y < image.height(); ++y) {
            uchar *line = image.scanLine(y);
            std::fill(line, line + 6000, uchar(0));
            std::fill(line + 6000, line + 12000, uchar(1));
        }
        photo = encoded(image, "JPEG", 5);
        QVERIFY(photo.startsWith("\xFF\xD8\xFF\xE0"));
    }
    const QString path =
        writeFile(QStringLiteral("phone.jpg"),
                  orientation ? PictureBytes::withExifOrientation(photo, orientation) : photo);

    const QImage shown = ZibUtils::loadFromPath(path).toImage();
    QCOMPARE(shown.size(), expectedSize);
    // Landscape: red left, blue right. Turned clockwise: red on top, blue below.
    const QPoint red = orientation ? QPoint(2250, 1000) : QPoint(1000, 2250);
    const QPoint blue = orientation ? QPoint(2250, 5000) : QPoint(5000, 2250);
    QVERIFY2(PixelHelpers::near(shown.pixelColor(red), QColor(220, 20, 20), 40),
             qPrintable(shown.pixelColor(red).name()));
    QVERIFY2(PixelHelpers::near(shown.pixelColor(blue), QColor(20, 20, 220), 40),
             qPrintable(shown.pixelColor(blue).name()));
}

void TstZibUtils::loadingCostsWhatThePictureTakes_data()
{
    QTest::addColumn<QByteArray>("format"); // of the plugin the file needs
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("expectedSize"); // invalid: refused
    QTest::addColumn<int>("mostMiB");        // resident memory the load may add at its peak
    // A refusal costs at most the refusal budget; a bomb that opens, what a small picture takes.
    constexpr int kRefusal = 32, kSmall = 64;
    constexpr int kSide = 10000;

    // Headers that lie: each claims a picture its file cannot hold.
    QTest::newRow("1 KB JPEG claiming 20000 x 20000")
        << QByteArray("jpeg") << kJpegClaiming20000 + QByteArray(987, '\x55') + "\xFF\xD9"
        << QSize() << kRefusal;
    // A photo's real scan under a header of 100 MP, behind 2 MB of comments: only the count of
    // its coded data tells it from a photo that size.
    const QByteArray photo = encoded(noisePicture(QSize(640, 480)), "JPEG", 90);
    for (const QSize declared : {QSize(kSide, kSide), QSize(20000, 20000)})
        QTest::addRow("640 x 480 JPEG declaring %d x %d", declared.width(), declared.height())
            << QByteArray("jpeg")
            << PictureBytes::inflatedJpeg(photo, declared, 2 * 1024 * 1024) << QSize()
            << kRefusal;
    QImage small(64, 48, QImage::Format_RGB32);
    small.fill(Qt::green);
    QByteArray tiff = PictureBytes::directoryFirstTiff(small);
    tiff.replace(18, 4, PictureBytes::littleEndian32(kSide));      // width
    tiff.replace(30, 4, PictureBytes::littleEndian32(kSide));      // height
    tiff.replace(102, 4, PictureBytes::littleEndian32(kSide));     // rows per strip
    tiff.replace(114, 4, PictureBytes::littleEndian32(300000000)); // the strip's size
    QTest::newRow("uncompressed TIFF of 64 x 48 claiming 10000 x 10000")
        << QByteArray("tiff") << tiff << QSize() << kRefusal;
    // Larger than a compressed picture of the size would need, but its strips are all one row's.
    QTest::newRow("uncompressed TIFF claiming 10000 x 10000 over 2 MB")
        << QByteArray("tiff")
        << BombBytes::rowStripTiff(kSide, kSide, BombBytes::Rows::Shared, 2 * 1024 * 1024) << QSize()
        << kRefusal;
    // Complete and as large as an honest picture that size: only the pixel limit refuses it.
    QTest::newRow("complete PNG of 10001 x 10000")
        << QByteArray("png") << BombBytes::flatPng(kSide + 1, kSide, 1, 512 * 1024) << QSize()
        << kRefusal;

    // Complete pictures that decompress far past their file.
    QImage dot(1, 1, QImage::Format_Indexed8);
    dot.setColorTable({qRgb(0, 160, 0)});
    dot.fill(0);
    QTest::newRow("GIF of a 10000 x 10000 screen with a 1 x 1 frame")
        << QByteArray("gif") << BombBytes::gifOnScreen(dot, QSize(kSide, kSide), QPoint(0, 0))
        << QSize(1, 1) << kSmall;
    QTest::newRow("GIF of a 10000 x 10000 screen with a 1 x 1 frame inside")
        << QByteArray("gif")
        << BombBytes::gifOnScreen(dot, QSize(kSide, kSide), QPoint(kSide / 2, kSide / 3))
        << QSize(1, 1) << kSmall;
    QTest::newRow("grey PNG of 10000 x 10000")
        << QByteArray("png") << BombBytes::flatPng(kSide, kSide, 1) << QSize() << kRefusal;
    QTest::newRow("RGBA PNG of 10000 x 10000")
        << QByteArray("png") << BombBytes::flatPng(kSide, kSide, 4) << QSize() << kRefusal;
    QTest::newRow("zip TIFF of 10000 x 10000")
        << QByteArray("tiff") << BombBytes::rowStripTiff(kSide, kSide, BombBytes::Rows::Zip)
        << QSize() << kRefusal;
    if (QImageReader::supportedImageFormats().contains("webp")) {
        // Made once: encoding takes the 400 MB picture.
        static const QByteArray webp = [] {
            QImage flat(kSide, kSide, QImage::Format_Grayscale8);
            flat.fill(0);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "webp");
            writer.setQuality(100); // lossless
            return writer.write(flat) ? bytes : QByteArray();
        }();
        QVERIFY(!webp.isEmpty() && webp.size() < 10000);
        QTest::newRow("lossless WebP of 10000 x 10000")
            << QByteArray("webp") << webp << QSize() << kRefusal;
    }
    // Coded at 640 x 480 with an extent property claiming another size: refused before a decoder
    // allocates anything, whichever way the claim lies.
    for (const char *format : {"heif", "avif"}) {
        const QByteArray coded = written(noisePicture(QSize(640, 480)), format);
        QVERIFY(!coded.isEmpty());
        QTest::addRow("%s coded at 640 x 480 claiming it", format)
            << QByteArray(format) << coded << QSize(640, 480) << kSmall;
        for (const QSize claimed : {QSize(kSide, kSide), QSize(64, 48)}) {
            const QByteArray lying = BombBytes::withClaimedExtent(coded, claimed);
            QVERIFY(!lying.isEmpty());
            QTest::addRow("%s coded at 640 x 480 claiming %d x %d", format, claimed.width(),
                          claimed.height())
                << QByteArray(format) << lying << QSize() << kRefusal;
        }
    }
    // A flat stream coded at 6000 x 6000 behind a claim of 64 x 48: its decoder would take what
    // the coded size takes before the decoded size could be compared.
    for (const char *format : {"heif", "avif"}) {
        QImage flatSquare(6000, 6000, QImage::Format_RGB32);
        flatSquare.fill(Qt::darkGreen);
        const QByteArray hidden =
            BombBytes::withClaimedExtent(written(flatSquare, format), QSize(64, 48));
        QVERIFY(!hidden.isEmpty());
        QTest::addRow("%s coded at 6000 x 6000 claiming 64 x 48", format)
            << QByteArray(format) << hidden << QSize() << kRefusal;
    }
    // Phone photos cut short: refused before their decoders start. Gradients with grain, which
    // encode far faster than noise and still fill their files.
    QImage phonePhoto(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < phonePhoto.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(phonePhoto.scanLine(y));
        for (int x = 0; x < phonePhoto.width(); ++x)
            line[x] = qRgb(x * 255 / phonePhoto.width(), y * 255 / phonePhoto.height(),
                           (x * 7 + y * 13) % 64);
    }
    // Noise: libjxl's frame buffers come before its groups, which a smooth picture has few of.
    const QImage noise = noisePicture(phonePhoto.size());
    QImage widePhoto = phonePhoto;
    widePhoto.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    static const struct
    {
        const char *name;
        QByteArray format;
        QByteArray bytes;
    } photos[] = {
        {"heif", "heif", written(phonePhoto, "heif")},
        {"jxl", "jxl", PhoneBytes::jxlBytes(noise, false)},
        // Lossless keeps its colour profile embedded, entropy coded ahead of the frame.
        {"lossless jxl with a profile", "jxl", PhoneBytes::jxlBytes(widePhoto, true)},
    };
    for (const auto &photo : photos) {
        QVERIFY(!photo.bytes.isEmpty());
        QTest::addRow("12 MP %s cut to half", photo.name)
            << photo.format << photo.bytes.left(photo.bytes.size() / 2) << QSize() << kRefusal;
    }
    // Lossless and flat: a few hundred bytes that decode to 400 MB.
    QImage flat(kSide, kSide, QImage::Format_RGB32);
    flat.fill(Qt::darkGreen);
    QTest::newRow("lossless JPEG XL of 10000 x 10000")
        << QByteArray("jxl") << PhoneBytes::jxlBytes(flat, true) << QSize() << kRefusal;
}

void TstZibUtils::loadingCostsWhatThePictureTakes()
{
#ifdef AVATARKIT_SANITIZED
    QSKIP("the sanitizers keep freed memory and map their own; the peak measures them");
#endif
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, expectedSize);
    QFETCH(int, mostMiB);
    skipWithoutPlugin(format);
    const QString path = writeFile(QStringLiteral("costly"), bytes);
    QVERIFY(!path.isEmpty());

    const ChildProcess::Result child =
        ChildProcess::runSelf({QString::fromLatin1(kPeakOfLoading), path});
    QVERIFY2(child.exitCode == 0, child.errors.constData());
    const QList<QByteArray> seen = child.output.trimmed().split(' ');
    if (seen.size() == 1 && seen.first() == "-1")
        QSKIP("the peak of resident memory cannot be reset here");
    QCOMPARE(seen.size(), 3);
    const QSize size(seen[0].toInt(), seen[1].toInt());
    if (expectedSize.isValid())
        QCOMPARE(size, expectedSize);
    else
        QVERIFY2(size.isEmpty(),
                 qPrintable(QStringLiteral("loaded %1 x %2").arg(size.width()).arg(size.height())));
    const double peakMiB = seen[2].toDouble() / (1024 * 1024);
    QVERIFY2(peakMiB <= mostMiB, qPrintable(QStringLiteral("%1 MiB").arg(peakMiB)));
}

void TstZibUtils::pictureComesInItsOwnPixels_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("@2x PNG") << "avatar@2x.png";
    QTest::newRow("@3x JPEG") << "avatar@3x.jpg";
}

void TstZibUtils::pictureComesInItsOwnPixels()
{
    QFETCH(QString, fileName);
    const QByteArray format = fileName.endsWith(QLatin1String(".png")) ? "PNG" : "JPEG";
    const QString path = writeFile(fileName, encoded(noisePicture(QSize(60, 40)), format));
    QVERIFY(!path.isEmpty());
    QCOMPARE(QImage(path).devicePixelRatio(), fileName.contains(QLatin1String("@2x")) ? 2.0 : 3.0);

    const QPixmap pixmap = ZibUtils::loadFromPath(path);
    QCOMPARE(pixmap.devicePixelRatio(), 1.0);
    QCOMPARE(pixmap.size(), QSize(60, 40));
    const QImage image = ZibUtils::readPicture(path);
    QCOMPARE(image.devicePixelRatio(), 1.0);
    QCOMPARE(image.size(), QSize(60, 40));
}

#ifdef Q_OS_UNIX
void TstZibUtils::loadFromPathRefusesFifoWithoutBlocking()
{
    // Opening a FIFO for reading waits for a writer; the loader must not go near it.
    const QString path = m_dir.filePath(QStringLiteral("pipe.png"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QVERIFY(ZibUtils::loadFromPath(path).isNull());
}
#endif

void TstZibUtils::screenDeviceRatioIsOneWithoutWidget()
{
    QCOMPARE(ZibUtils::screenDeviceRatio(nullptr), 1.0);
}

void TstZibUtils::messageBoxTitle_data()
{
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QString>("title");
    QTest::newRow("warning") << QMessageBox::Warning << "Warning";
    QTest::newRow("information") << QMessageBox::Information << "Information";
    QTest::newRow("critical") << QMessageBox::Critical << "Error";
    QTest::newRow("question") << QMessageBox::Question << "Question";
    QTest::newRow("no icon") << QMessageBox::NoIcon << "Information";
}

void TstZibUtils::messageBoxTitle()
{
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QString, title);
    // No catalogue is installed: the readable English title, never the identifier.
    QCOMPARE(ZibUtils::getMessageBoxTitle(icon), title);
}

void TstZibUtils::messageBoxTitleIsTranslatedWhenCatalogueHasIt()
{
    TitleTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    const QString warning = ZibUtils::getMessageBoxTitle(QMessageBox::Warning);
    const QString question = ZibUtils::getMessageBoxTitle(QMessageBox::Question);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(warning, QStringLiteral("Achtung"));
    QCOMPARE(question, QStringLiteral("Question"));
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], kPeakOfLoading) == 0)
        return printPeakOfLoading(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    TstZibUtils test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zibutils.moc"
