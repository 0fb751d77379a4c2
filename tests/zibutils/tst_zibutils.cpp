#include <zibutils.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTranslator>
#include <QWidget>
#include <QtTest>

#include "picturebytes.h"
#include "pixelhelpers.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace {

using PictureBytes::bigEndian32;
using PictureBytes::pngChunk;
using PictureBytes::pngHeaderOnly;

// Noise keeps the compressed data large, so that cutting a file in half cuts into its pixels.
QImage noiseImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, 0xFF000000u | (random.generate() & 0xFFFFFFu));
    return image;
}

QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A complete 8-bit grey PNG of @p width × @p height black pixels, small enough to build here.
QByteArray blackPng(quint32 width, quint32 height)
{
    const QByteArray ihdr =
        bigEndian32(width) + bigEndian32(height) + QByteArray("\x08\0\0\0\0", 5);
    // Each row is a filter byte and its pixels; qCompress puts a 4-byte size before the zlib
    // stream.
    const QByteArray rows(int(height * (1 + width)), '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", qCompress(rows).mid(4)) + pngChunk("IEND", {});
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
    void loadFromPathTurnsPictureByExifOrientation();
#ifdef Q_OS_UNIX
    void loadFromPathRefusesFifoWithoutBlocking();
#endif
    void screenDeviceRatioIsOneWithoutWidget();
    void messageBoxTitle_data();
    void messageBoxTitle();
    void messageBoxTitleIsTranslatedWhenCatalogueHasIt();

private:
    QTemporaryDir m_dir;
};

void TstZibUtils::loadFromPath_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("expectedSize"); // invalid: a null pixmap is expected

    const QByteArray png = encoded(noiseImage(64, 48), "PNG");
    const QByteArray jpeg = encoded(noiseImage(64, 48), "JPEG", 90);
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
    QTest::newRow("text named .png")
        << "text.png" << QByteArray("not a picture at all\n") << QSize();
    QTest::newRow("text named .jpg")
        << "text.jpg" << QByteArray("\xFF\xD8 but then text") << QSize();
    QTest::newRow("random bytes .bmp")
        << "noise.bmp" << encoded(noiseImage(8, 8), "PPM").mid(20) << QSize();
    QTest::newRow("unsupported format")
        << "scan.tif" << QByteArray("II*\0\x08\0\0\0", 8) << QSize();
    QTest::newRow("header claims 20000 x 20000")
        << "bomb.png" << pngHeaderOnly(20000, 20000) << QSize();
    QTest::newRow("header claims side of 40000")
        << "strip.png" << pngHeaderOnly(40000, 1) << QSize();
    // Complete pictures either side of the side limit: only the header can have refused the wider.
    QTest::newRow("complete 32768 x 1") << "wide.png" << blackPng(32768, 1) << QSize(32768, 1);
    QTest::newRow("complete 32769 x 1") << "wider.png" << blackPng(32769, 1) << QSize();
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

void TstZibUtils::loadFromPathTurnsPictureByExifOrientation()
{
    // 40 × 20 stored: red top-left, green top-right, blue bottom-left, yellow bottom-right.
    QImage stored(40, 20, QImage::Format_RGB32);
    {
        QPainter painter(&stored);
        painter.fillRect(0, 0, 20, 10, Qt::red);
        painter.fillRect(20, 0, 20, 10, Qt::green);
        painter.fillRect(0, 10, 20, 10, Qt::blue);
        painter.fillRect(20, 10, 20, 10, Qt::yellow);
    }
    const QByteArray jfif = encoded(stored, "JPEG", 100);
    QVERIFY(jfif.startsWith("\xFF\xD8\xFF\xE0")); // SOI, then the JFIF segment
    const QByteArray jpeg = PictureBytes::withExifOrientation(jfif, 6);

    const QString path = m_dir.filePath(QStringLiteral("portrait.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();

    const QImage shown = ZibUtils::loadFromPath(path).toImage();
    QCOMPARE(shown.size(), QSize(20, 40));
    // Turned clockwise: the stored left column is now the top row, read right to left.
    const struct
    {
        QPoint at;
        QColor colour;
    } corners[] = {
        {{2, 2}, Qt::blue}, {{17, 2}, Qt::red}, {{2, 37}, Qt::yellow}, {{17, 37}, Qt::green}};
    for (const auto &corner : corners) {
        const QColor got = shown.pixelColor(corner.at);
        QVERIFY2(PixelHelpers::near(got, corner.colour, 39),
                 qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                .arg(corner.at.x())
                                .arg(corner.at.y())
                                .arg(got.name(), corner.colour.name())));
    }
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

QTEST_MAIN(TstZibUtils)

#include "tst_zibutils.moc"
