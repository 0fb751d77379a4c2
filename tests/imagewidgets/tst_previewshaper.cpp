/*
 * Tests PreviewShaper::roundedSquare in two ways: by colour, with a picture that shows stretching,
 * and by exact comparison with the same preview drawn by QPainter. The helpers build the source
 * pictures and that painted reference, which relies on PreviewScaler for the device size and the
 * reduction, just as the expected sizes in the tables are in device pixels. Noise sources make the
 * comparison demanding, since they bring many colours and alpha values to the antialiased corners.
 */
#include "previewshaper.h"

#include "pixelhelpers.h"

#include "cropgeometry.h"
#include "previewscaler.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QtTest>

using PixelHelpers::near;

namespace {

// A picture whose centre square is red and whose two outer bands, along its long side, are
// blue: a preview that keeps the aspect ratio shows only red.
QPixmap centreSquareOnBands(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // For 640x360 the side is 360 and the red square starts at x = 140, leaving a blue band of 140
    // pixels at each end.
    const int side = qMin(size.width(), size.height());
    QPainter painter(&image);
    painter.fillRect(QRect((size.width() - side) / 2, (size.height() - side) / 2, side, side),
                     Qt::red);
    painter.end();
    return QPixmap::fromImage(image);
}

// Every channel value at every alpha, in a fixed order: premultiplied pixels (no channel above
// alpha), opaque ones where @p opaque, in @p format.
QPixmap noise(const QSize &size, bool opaque, QImage::Format format)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The seed depends on the size alone, 640 for 80x80, so a failing row fails again in the next
    // run with the same pixels.
    QRandomGenerator random(size.width() * 7 + size.height());
    for (int y = 0; y < size.height(); ++y) {
        // The format has 32 bits per pixel, so a row can be written as QRgb words, exactly as they
        // are to be stored.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int alpha = opaque ? 255 : int(random.bounded(256));
            // bounded() excludes its limit, so alpha + 1 lets a channel reach alpha but never pass
            // it. With alpha 0 the whole pixel is 0, as premultiplied data requires.
            line[x] = qRgba(int(random.bounded(alpha + 1)), int(random.bounded(alpha + 1)),
                            int(random.bounded(alpha + 1)), alpha);
        }
    }
    // Without NoFormatConversion the pixmap could take a format of its own choice, and the row
    // would no longer test the one it names.
    return QPixmap::fromImage(image.convertToFormat(format), Qt::NoFormatConversion);
}

// The rounded-square preview as a painter draws it: the source reduced to fill the preview,
// drawn smoothly through an antialiased rounded clip onto a transparent image.
QImage paintedRoundedSquare(const QPixmap &source, const QSize &size, double ratio)
{
    // The image is measured in device pixels and keeps a pixel ratio of 1, so the painter needs no
    // scaling of its own.
    const QSize device = PreviewScaler::deviceSize(size, ratio);
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // With Qt::RelativeSize the radius is a share of the rectangle, so the corners keep their
    // shape at every preview size and screen ratio.
    clip.addRoundedRect(QRectF(image.rect()), PreviewShaper::kRoundedSquareRadius,
                        PreviewShaper::kRoundedSquareRadius, Qt::RelativeSize);
    painter.setClipPath(clip, Qt::ReplaceClip);
    // Naming the whole image as the target fills it whatever size the reduced pixmap has, which
    // matters for sources smaller than the preview.
    painter.drawPixmap(image.rect(), PreviewScaler::reduceToFill(source, device));
    painter.end();
    return image;
}

} // namespace

class TestPreviewShaper : public QObject
{
    Q_OBJECT

private slots:
    void roundedSquareKeepsAspectRatio_data();
    void roundedSquareKeepsAspectRatio();
    void roundedSquareOfNothingIsTransparent();
    void roundedSquareEqualsPaintedClip_data();
    void roundedSquareEqualsPaintedClip();
};

// The image size is the preview size times the screen ratio, as in 40 * 1.5 = 60. Wide, tall and
// too small pictures are covered, so both the cutting of the long side and enlarging are tried.
void TestPreviewShaper::roundedSquareKeepsAspectRatio_data()
{
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QSize>("previewSize");
    QTest::addColumn<double>("screenRatio");
    QTest::addColumn<QSize>("imageSize");
    QTest::newRow("16:9 pick, 80 px") << QSize(640, 360) << QSize(80, 80) << 1.0 << QSize(80, 80);
    QTest::newRow("16:9 pick, 40 px") << QSize(640, 360) << QSize(40, 40) << 1.0 << QSize(40, 40);
    QTest::newRow("portrait, ratio 1.5")
        << QSize(300, 900) << QSize(40, 40) << 1.5 << QSize(60, 60);
    QTest::newRow("small wide picture, enlarged")
        << QSize(64, 20) << QSize(80, 80) << 1.0 << QSize(80, 80);
}

void TestPreviewShaper::roundedSquareKeepsAspectRatio()
{
    QFETCH(QSize, pictureSize);
    QFETCH(QSize, previewSize);
    QFETCH(double, screenRatio);
    QFETCH(QSize, imageSize);

    const QImage preview =
        PreviewShaper::roundedSquare(centreSquareOnBands(pictureSize), previewSize, screenRatio)
            .toImage();
    // The points below are computed from the expected size, so this has to hold before they are
    // read.
    QCOMPARE(preview.size(), imageSize);
    const int w = imageSize.width();
    const int h = imageSize.height();
    // Middle of each edge, just inside: a stretched picture would put blue bands there.
    for (const QPoint &point : {QPoint(1, h / 2), QPoint(w - 2, h / 2), QPoint(w / 2, 1),
                                QPoint(w / 2, h - 2), QPoint(w / 2, h / 2)}) {
        // Squeezing 640x360 into 80x80 would divide the width by 8 and leave blue bands 17.5
        // pixels wide, so (1, 40) would be blue. Cutting the middle out leaves red there; the
        // tolerance allows for blending at the edge of the square.
        QVERIFY2(near(preview.pixel(point), QColor(Qt::red), 24),
                 qPrintable(QStringLiteral("(%1, %2): %3")
                                .arg(point.x())
                                .arg(point.y())
                                .arg(preview.pixel(point), 8, 16)));
    }
    // Rounded corners stay transparent.
    QCOMPARE(qAlpha(preview.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(preview.pixel(w - 1, h - 1)), 0);
}

void TestPreviewShaper::roundedSquareOfNothingIsTransparent()
{
    // With no picture the result still has its full device size, 40 * 1.25 = 50, so a caller gets
    // a blank preview and not a null one.
    const QImage preview = PreviewShaper::roundedSquare(QPixmap(), QSize(40, 40), 1.25).toImage();
    QCOMPARE(preview.size(), QSize(50, 50));
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x)
            QCOMPARE(qAlpha(preview.pixel(x, y)), 0);
}

void TestPreviewShaper::roundedSquareEqualsPaintedClip_data()
{
    QTest::addColumn<QSize>("sourceSize");
    QTest::addColumn<bool>("opaque");
    // Stored as int, since -1 is not a value of QImage::Format.
    QTest::addColumn<int>("format"); // -1: a part of a larger picture
    QTest::addColumn<QSize>("previewSize");
    QTest::addColumn<double>("screenRatio");
    // Sources of the device size reach the corners unreduced, every value at every coverage.
    for (const double ratio : {1.0, 1.25, 1.5, 2.0}) {
        for (const int side : {40, 80}) {
            // Taking the source size from deviceSize makes the reduction a matter of 1:1, so a
            // difference in these rows comes from the shaping of the corners.
            const QSize device = PreviewScaler::deviceSize(QSize(side, side), ratio);
            QTest::addRow("camera-like, %d px at %.2f", side, ratio)
                << device << true << int(QImage::Format_RGB32) << QSize(side, side) << ratio;
            QTest::addRow("translucent, %d px at %.2f", side, ratio)
                << device << false << int(QImage::Format_ARGB32_Premultiplied) << QSize(side, side)
                << ratio;
        }
    }
    QTest::newRow("camera frame reduced")
        << QSize(300, 300) << true << int(QImage::Format_RGB32) << QSize(80, 80) << 1.0;
    QTest::newRow("wide translucent reduced")
        << QSize(333, 200) << false << int(QImage::Format_ARGB32_Premultiplied) << QSize(40, 40)
        << 1.0;
    QTest::newRow("unpremultiplied")
        << QSize(80, 80) << false << int(QImage::Format_ARGB32) << QSize(80, 80) << 1.0;
    QTest::newRow("24-bit") << QSize(80, 80) << true << int(QImage::Format_RGB888) << QSize(80, 80)
                            << 1.0;
    QTest::newRow("grey") << QSize(40, 40) << true << int(QImage::Format_Grayscale8)
                          << QSize(40, 40) << 1.0;
    QTest::newRow("small, enlarged")
        << QSize(30, 20) << true << int(QImage::Format_RGB32) << QSize(80, 80) << 1.0;
    // A crop result shares its picture's pixels, with the picture's longer rows.
    QTest::newRow("part of a larger picture")
        << QSize(80, 80) << false << -1 << QSize(80, 80) << 1.0;
}

void TestPreviewShaper::roundedSquareEqualsPaintedClip()
{
    QFETCH(QSize, sourceSize);
    QFETCH(bool, opaque);
    QFETCH(int, format);
    QFETCH(QSize, previewSize);
    QFETCH(double, screenRatio);

    QPixmap source;
    if (format >= 0) {
        source = noise(sourceSize, opaque, QImage::Format(format));
    } else {
        // The part is cut 16 pixels inside a picture 32 pixels larger each way. For an 80x80
        // source the rows are 112 * 4 = 448 bytes long, while its own pixels take 320.
        const QImage picture =
            noise(sourceSize + QSize(32, 32), opaque, QImage::Format_ARGB32_Premultiplied)
                .toImage();
        source = CropGeometry::sharedPart(QPixmap::fromImage(picture),
                                          QRect(QPoint(16, 16), sourceSize));
        // Guards the purpose of this row: if the part had been copied into a tight image, code
        // that confuses width with row length would pass unnoticed.
        QVERIFY(source.toImage().bytesPerLine() > sourceSize.width() * 4);
    }
    const QImage expected = paintedRoundedSquare(source, previewSize, screenRatio);
    // Both images must have the same pixel format before their words can be compared.
    const QImage preview = PreviewShaper::roundedSquare(source, previewSize, screenRatio)
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The loops run over the size of the expected image and index both, so unequal sizes must stop
    // the test here.
    QCOMPARE(preview.size(), expected.size());
    // Exactly, word for word (pixel() would unpremultiply): the previews must look as they did
    // when a painter clipped them.
    for (int y = 0; y < expected.height(); ++y) {
        // Rows are fetched one by one because the two images may pad them differently.
        const auto *shaped = reinterpret_cast<const QRgb *>(preview.constScanLine(y));
        const auto *painted = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            // The first differing pixel ends the test, with both words printed in hexadecimal.
            if (shaped[x] != painted[x])
                QFAIL(qPrintable(QStringLiteral("(%1, %2): %3, painted %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(shaped[x], 8, 16, QLatin1Char('0'))
                                     .arg(painted[x], 8, 16, QLatin1Char('0'))));
        }
    }
}

QTEST_MAIN(TestPreviewShaper)
#include "tst_previewshaper.moc"
