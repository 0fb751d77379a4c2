/*
 * Checks the reductions that turn a crop or a camera frame into a small preview pixmap. Sources
 * are generated pictures, and results are judged by size and then by pixels: an even grey, a flat
 * colour, or nearness to another reduction of the same source. The plain result of reduceToCover
 * is the reference for both the pyramid path and the quicker frame path, so a change to it moves
 * those checks too. Targets are device pixels; the step from logical size and ratio to device
 * pixels is checked by itself.
 */
#include "previewscaler.h"

#include "cropgeometry.h"
#include "picturepyramid.h"
#include "pixelhelpers.h"

#include <QPainter>
#include <QtTest>

#include <cmath>

// QtTest pairs slots by name: the one ending in _data fills a table, and its partner runs once per
// row. Renaming one without the other leaves the partner's QFETCH with no data.
class TestPreviewScaler : public QObject
{
    Q_OBJECT

private slots:
    void checkerboardBecomesEvenGrey_data();
    void checkerboardBecomesEvenGrey();
    void deviceSizeRoundsEachSide_data();
    void deviceSizeRoundsEachSide();
    void nothingToReduce();
    void reduceToCoverKeepsAspectAndCovers_data();
    void reduceToCoverKeepsAspectAndCovers();
    void pyramidHelpsOnlyWhereItChangesTheReading_data();
    void pyramidHelpsOnlyWhereItChangesTheReading();
    void frameReductionStaysNearTheAreaAverage_data();
    void frameReductionStaysNearTheAreaAverage();
};

// A one-colour result is hard to reach when the ratio is not whole, as 296 / 40 = 7.4 or 337 / 50
// = 6.74: target pixels then cover unequal shares of light and dark squares, and a scaler that
// samples too few of them shows bands.
void TestPreviewScaler::checkerboardBecomesEvenGrey_data()
{
    QTest::addColumn<QSize>("cropSize");
    QTest::addColumn<QSize>("deviceSize");
    QTest::addColumn<bool>("fill");
    QTest::newRow("40x40 from 296") << QSize(296, 296) << QSize(40, 40) << false;
    QTest::newRow("80x80 from 296") << QSize(296, 296) << QSize(80, 80) << false;
    QTest::newRow("50x50 from 337, ratio 1.25") << QSize(337, 337) << QSize(50, 50) << false;
    QTest::newRow("120x120 from 1000, ratio 1.5") << QSize(1000, 1000) << QSize(120, 120) << false;
    QTest::newRow("160x90 from 16:9 crop") << QSize(1600, 900) << QSize(160, 90) << false;
    // A camera frame's square previews, and a wide crop whose middle fills a square.
    QTest::newRow("fill 80x80 from a 300 frame") << QSize(300, 300) << QSize(80, 80) << true;
    QTest::newRow("fill 40x40 from a 300 frame") << QSize(300, 300) << QSize(40, 40) << true;
    QTest::newRow("fill 80x80 from 300x480") << QSize(300, 480) << QSize(80, 80) << true;
}

void TestPreviewScaler::checkerboardBecomesEvenGrey()
{
    QFETCH(QSize, cropSize);
    QFETCH(QSize, deviceSize);
    QFETCH(bool, fill);

    const QPixmap crop = QPixmap::fromImage(PixelHelpers::checkerboard(cropSize));
    // In the 300x480 row the shapes differ, so the result can match the 80x80 target only by
    // losing part of the height.
    const QPixmap reduced = fill ? PreviewScaler::reduceToFill(crop, deviceSize)
                                 : PreviewScaler::reduce(crop, deviceSize);
    QCOMPARE(reduced.size(), deviceSize);
    // The size is already in device pixels; a ratio other than 1 would make the pixmap count as
    // smaller when it is laid out.
    QCOMPARE(reduced.devicePixelRatio(), 1.0);

    // The previews then draw it with a rounded clip at this very size.
    QImage preview(deviceSize, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, which would otherwise show through wherever the
    // drawing is not opaque.
    preview.fill(Qt::transparent);
    QPainter painter(&preview);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawPixmap(preview.rect(), reduced);
    painter.end();

    const double deviation = PixelHelpers::opaqueGrey(preview).second;
    QVERIFY2(deviation < 3.0, qPrintable(QString::number(deviation)));
    // A small deviation alone would also pass a flat black picture, so the centre must lie within
    // 7 levels of 128, the middle grey.
    QVERIFY(qAbs(qGray(preview.pixel(deviceSize.width() / 2, deviceSize.height() / 2)) - 128) < 8);
}

void TestPreviewScaler::deviceSizeRoundsEachSide_data()
{
    QTest::addColumn<QSize>("logical");
    // The values streamed in the rows must have exactly the column's type: 2.0 fits, while a plain
    // 2 would be an int and stop the test.
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("ratio 1") << QSize(40, 40) << 1.0 << QSize(40, 40);
    QTest::newRow("ratio 1.25") << QSize(40, 40) << 1.25 << QSize(50, 50);
    QTest::newRow("ratio 1.5") << QSize(80, 80) << 1.5 << QSize(120, 120);
    // 90 * 1.75 = 157.5 goes up to 158, while the width is exactly 280.
    QTest::newRow("ratio 1.75, 160x90") << QSize(160, 90) << 1.75 << QSize(280, 158);
    QTest::newRow("ratio 2") << QSize(40, 40) << 2.0 << QSize(80, 80);
}

void TestPreviewScaler::deviceSizeRoundsEachSide()
{
    QFETCH(QSize, logical);
    QFETCH(double, ratio);
    QFETCH(QSize, expected);
    QCOMPARE(PreviewScaler::deviceSize(logical, ratio), expected);
}

void TestPreviewScaler::nothingToReduce()
{
    QVERIFY(PreviewScaler::reduce(QPixmap(), QSize(40, 40)).isNull());
    QPixmap crop(100, 100);
    crop.fill(Qt::red);
    // QSize() is -1 x -1, while the next size has just one side at zero; both must give a null
    // pixmap.
    QVERIFY(PreviewScaler::reduce(crop, QSize()).isNull());
    QVERIFY(PreviewScaler::reduce(crop, QSize(0, 40)).isNull());
}

// The larger of the two side ratios sets the scale. For 3000x2000 to 80x80 that is 80 / 2000,
// giving 120x80; for 900x1600 to 160x90 it is 160 / 900, giving 160 x 284.4, cut to 284. A source
// with a side already below the target is never enlarged.
void TestPreviewScaler::reduceToCoverKeepsAspectAndCovers_data()
{
    QTest::addColumn<QSize>("crop");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("wide photo to a square") << QSize(3000, 2000) << QSize(80, 80) << QSize(120, 80);
    QTest::newRow("tall photo to 16:9") << QSize(900, 1600) << QSize(160, 90) << QSize(160, 284);
    QTest::newRow("already small: kept") << QSize(100, 60) << QSize(80, 80) << QSize(100, 60);
    QTest::newRow("one side already short: kept")
        << QSize(2000, 70) << QSize(80, 80) << QSize(2000, 70);
}

void TestPreviewScaler::reduceToCoverKeepsAspectAndCovers()
{
    QFETCH(QSize, crop);
    QFETCH(QSize, target);
    QFETCH(QSize, expected);
    QPixmap source(crop);
    source.fill(Qt::red);
    const QPixmap reduced = PreviewScaler::reduceToCover(source, target);
    QCOMPARE(reduced.size(), expected);
    QCOMPARE(reduced.toImage().pixelColor(reduced.width() / 2, reduced.height() / 2),
             QColor(Qt::red));
    QVERIFY(PreviewScaler::reduceToCover(QPixmap(), target).isNull());
}

// Both sides must be at least four times the target: 320 / 80 is exactly 4 and counts, while 319
// on either side does not, even with 400 on the other.
void TestPreviewScaler::pyramidHelpsOnlyWhereItChangesTheReading_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("crop");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<bool>("helps");
    QTest::newRow("camera frame, 80 preview")
        << QSize(300, 300) << QRect(2, 2, 296, 296) << QSize(80, 80) << false;
    QTest::newRow("camera frame, 40 preview")
        << QSize(300, 300) << QRect(2, 2, 296, 296) << QSize(40, 40) << true;
    QTest::newRow("just under four times")
        << QSize(400, 400) << QRect(0, 0, 319, 400) << QSize(80, 80) << false;
    QTest::newRow("just under four times high")
        << QSize(400, 400) << QRect(0, 0, 400, 319) << QSize(80, 80) << false;
    QTest::newRow("four times") << QSize(400, 400) << QRect(0, 0, 320, 320) << QSize(80, 80)
                                << true;
    QTest::newRow("photo") << QSize(1200, 900) << QRect(150, 0, 900, 900) << QSize(80, 80) << true;
}

void TestPreviewScaler::pyramidHelpsOnlyWhereItChangesTheReading()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, crop);
    QFETCH(QSize, target);
    QFETCH(bool, helps);
    // Fine stripes: a reduced level averages them before the last scaling, the picture does not.
    QImage image(picture, QImage::Format_RGB32);
    // The stripes repeat every 3 pixels, so 2x2 blocks cannot even them out: a block holds either
    // one or two blue pixels, averaging 190 or 130 in red. A reduced level therefore still varies,
    // and reading it gives other pixels than reading the picture.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, (x + 2 * y) % 3 ? qRgb(250, 40, 10) : qRgb(10, 60, 240));
    const QPixmap whole = QPixmap::fromImage(image);
    const PicturePyramid pyramid(whole.toImage());
    // The part and the pyramid come from the same pixmap, and crop tells where the part lies in
    // it, so both reductions below read the same area.
    const QPixmap part = CropGeometry::sharedPart(whole, crop);

    QCOMPARE(PreviewScaler::pyramidHelps(part.size(), target), helps);
    const QImage plain = PreviewScaler::reduceToCover(part, target).toImage();
    const QImage fromPyramid =
        PreviewScaler::reduceToCover(part, target, pyramid, crop).toImage();
    QCOMPARE(fromPyramid.size(), plain.size());
    // Where the pyramid is said not to help, skipping it must change no pixel.
    if (!helps)
        QCOMPARE(fromPyramid, plain);
    else
        QVERIFY(fromPyramid != plain);
}

void TestPreviewScaler::frameReductionStaysNearTheAreaAverage_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("expected");
    // The live image's frame for the large preview; a wide frame.
    QTest::newRow("300 to 80") << QSize(300, 300) << QSize(80, 80) << QSize(80, 80);
    // Nearer the target the halving would show: the plain area average.
    QTest::newRow("300 to 100") << QSize(300, 300) << QSize(100, 100) << QSize(100, 100);
    // 640 * 80 / 480 = 106.67 becomes 106: the fraction is dropped here, unlike in deviceSize,
    // which rounds.
    QTest::newRow("wide frame") << QSize(640, 480) << QSize(80, 80) << QSize(106, 80);
    // A halving would leave the last row and column out and shift the picture.
    QTest::newRow("odd frame") << QSize(641, 481) << QSize(80, 80) << QSize(106, 80);
}

void TestPreviewScaler::frameReductionStaysNearTheAreaAverage()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, target);
    QFETCH(QSize, expected);
    const QPixmap scene = QPixmap::fromImage(PixelHelpers::scenePicture(frame));
    const QImage plain = PreviewScaler::reduceToCover(scene, target).toImage();
    // The quick path may differ from the plain one in pixels but not in size, since psnr compares
    // the two pictures.
    const QPixmap quick = PreviewScaler::reduceFrameToCover(scene, target);
    QCOMPARE(quick.size(), expected);
    QCOMPARE(quick.devicePixelRatio(), 1.0);
    QCOMPARE(plain.size(), expected);
    const double quality = PixelHelpers::psnr(quick.toImage(), plain);
    qInfo("%.2f dB", quality);
    // With a peak of 255, 40 dB is a root mean square error of about 2.5 levels.
    QVERIFY2(quality >= 40, qPrintable(QString::number(quality)));
    QVERIFY(PreviewScaler::reduceFrameToCover(QPixmap(), target).isNull());
}

// QPixmap needs a GUI application object, which this macro creates before the slots run.
QTEST_MAIN(TestPreviewScaler)
#include "tst_previewscaler.moc"
