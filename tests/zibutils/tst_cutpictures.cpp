#include <zibutils.h>

#include <QApplication>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "libjpegbytes.h"
#include "picturebytes.h"

// A picture file that ends before its pixels do must never open with memory the process used
// before in its place: the avatar made from it is the user's public picture. The test runs with
// the allocator filling fresh memory with a colour of its own (see the test's CTest properties),
// after a red picture was opened and dropped, so any pixel the decoder left unwritten shows.
namespace {

constexpr QSize kSize(640, 480);
// The four greens the cut pictures are made of; the palette of the GIF and run-length BMP.
const QVector<QRgb> kGreens = {qRgb(0, 100, 0), qRgb(0, 130, 0), qRgb(0, 160, 0),
                               qRgb(0, 190, 0)};

QImage greenNoise(const QSize &size = kSize)
{
    QImage indexed(size, QImage::Format_Indexed8);
    indexed.setColorTable(kGreens);
    QRandomGenerator random(11);
    for (int y = 0; y < size.height(); ++y) {
        uchar *line = indexed.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            line[x] = uchar(random.bounded(4));
    }
    return indexed;
}

// A pixel the file itself holds: one of the greens, give or take what lossy coding does.
bool isFromFile(QRgb pixel)
{
    return qAlpha(pixel) == 255 && qRed(pixel) < 70 && qBlue(pixel) < 70 && qGreen(pixel) >= 60;
}

// The one fill a decoder may put where a file's data ends: black, or transparent.
bool isFill(QRgb pixel)
{
    return (pixel & 0xFFFFFFu) == 0 && (qAlpha(pixel) == 0 || qAlpha(pixel) == 255);
}

} // namespace

class TstCutPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cutFileShowsOnlyItsOwnPixelsOrTheFill_data();
    void cutFileShowsOnlyItsOwnPixelsOrTheFill();

private:
    QTemporaryDir m_dir;
};

void TstCutPictures::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QImage red(kSize, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(m_dir.filePath(QStringLiteral("red.png"))));
}

void TstCutPictures::init()
{
    // Opened and dropped: its pixels are now free memory, the first a new picture may get.
    QVERIFY(!ZibUtils::loadFromPath(m_dir.filePath(QStringLiteral("red.png"))).isNull());
}

void TstCutPictures::cutFileShowsOnlyItsOwnPixelsOrTheFill_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("partialAllowed");

    const QImage indexed = greenNoise();
    const QImage rgb = indexed.convertToFormat(QImage::Format_RGB32);
    // 24 bits a pixel, 641 wide: each row padded to whole words, which the rows' size counts.
    const QImage oddWidth = greenNoise(QSize(641, 480)).convertToFormat(QImage::Format_RGB32);
    struct File
    {
        const char *name;
        const char *readerFormat;
        QByteArray bytes;
        // Formats whose decoders show what a cut file holds by design; the rest are refused.
        bool partialAllowed;
        QSize size = kSize;
    };
    const QByteArray paddedBmp = PictureBytes::written(oddWidth, "bmp");
    QCOMPARE(quint8(paddedBmp.at(28)), quint8(24)); // bits a pixel
    const File files[] = {
        {"BMP", "bmp", PictureBytes::written(rgb, "bmp"), false},
        {"24-bit BMP with padded rows", "bmp", paddedBmp, false, oddWidth.size()},
        {"run-length BMP", "bmp", PictureBytes::runLengthBmp(indexed), true},
        {"PNG", "png", PictureBytes::written(rgb, "png"), true},
        {"interlaced PNG", "png", PictureBytes::interlacedPng(rgb), true},
        // libjpeg mends a cut scan with made-up blocks and reports success: cut JPEGs are
        // refused, also the CMYK ones that Qt's reader decodes instead of the loader's own.
        {"JPEG", "jpeg", PictureBytes::written(rgb, "jpeg"), false},
        {"progressive JPEG", "jpeg",
         PictureBytes::written(rgb, "jpeg", QImageIOHandler::TransformationNone, true), false},
        {"CMYK JPEG", "jpeg", LibjpegBytes::cmyk(rgb), false},
        {"GIF", "gif", PictureBytes::gifBytes({indexed}), true},
        {"WebP", "webp", PictureBytes::written(rgb, "webp"), false},
        {"TIFF", "tiff", PictureBytes::directoryFirstTiff(rgb), false},
    };
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    for (const File &file : files) {
        if (!readable.contains(file.readerFormat))
            continue;
        QVERIFY2(!file.bytes.isEmpty(), file.name);
        const int size = file.bytes.size();
        for (const int cut : {200, size / 4, size / 2, size * 3 / 4, size - 2}) {
            QTest::addRow("%s cut at %d of %d", file.name, cut, size)
                << file.bytes.left(cut) << file.size << file.partialAllowed;
        }
    }
    // Far more rows than the file holds: refused from the header alone.
    QByteArray lying = PictureBytes::written(rgb, "bmp");
    const QByteArray side = PictureBytes::littleEndian32(10000);
    lying.replace(18, 4, side);
    lying.replace(22, 4, side);
    QTest::newRow("BMP declaring 10000 x 10000") << lying << kSize << false;
}

void TstCutPictures::cutFileShowsOnlyItsOwnPixelsOrTheFill()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(bool, partialAllowed);

    const QString path = PictureBytes::savedBytes(m_dir, QStringLiteral("photo"), bytes);
    const QImage shown =
        ZibUtils::loadFromPath(path).toImage().convertToFormat(QImage::Format_ARGB32);
    if (!partialAllowed)
        QVERIFY2(shown.isNull(), "a cut file of this format must be refused");
    if (shown.isNull())
        return;
    QCOMPARE(shown.size(), size);
    int ownPixels = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            if (isFromFile(line[x])) {
                ++ownPixels;
                continue;
            }
            if (!isFill(line[x]))
                QFAIL(qPrintable(QStringLiteral("(%1, %2) is #%3, neither the file's nor the fill")
                                     .arg(x)
                                     .arg(y)
                                     .arg(line[x], 8, 16, QLatin1Char('0'))));
        }
    }
    // What was shown came from the file, not all from the fill.
    QVERIFY(ownPixels > 0);
}

QTEST_MAIN(TstCutPictures)
#include "tst_cutpictures.moc"
