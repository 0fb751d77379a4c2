/*
 * Checks that FinishedPicture::render stretches a crop into an opaque picture of exactly the asked
 * size, over white, and gives a null pixmap for a null crop or an invalid size. The first tests
 * pass the crop alone; the later ones add a PicturePyramid and the rectangle the crop is said to
 * come from. The result may then be read from the pyramid, so these tests pin down when that
 * happens and that the pixels hardly change. A gradient makes a misplaced read measurable, while
 * plain crops against a differently coloured pyramid show which source was used.
 */
#include "finishedpicture.h"
#include "picturepyramid.h"
#include "pixelhelpers.h"

#include <QtTest>

using PixelHelpers::near;

class TestFinishedPicture : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test fills the table from the slot with the _data suffix, then runs the test of the same
    // name once per row, so the two names must stay paired.
    void stretchedOverWhite_data();
    void stretchedOverWhite();
    void transparentBecomesWhite_data();
    void transparentBecomesWhite();
    void nothingToRender();
    void fromReducedCopy_data();
    void fromReducedCopy();
    void cropOfAnotherPictureRendersItself_data();
    void cropOfAnotherPictureRendersItself();
    void readsTheReducedCopyOnlyWhereItHoldsEnough_data();
    void readsTheReducedCopyOnlyWhereItHoldsEnough();
};

namespace {

// Red rising to the right, green rising downwards: a crop from the wrong place, or stretched
// from the wrong part, is off by many grey levels.
QImage gradient(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(255 * x / size.width(), 255 * y / size.height(), 90));
    }
    return image;
}

// The largest gap in a single colour channel, not a sum over channels; alpha is left out. It walks
// the size of a, so b must be at least as large, and an empty a gives 0: compare the sizes first.
int maxDifference(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

} // namespace

void TestFinishedPicture::stretchedOverWhite_data()
{
    QTest::addColumn<QSize>("cropSize");
    QTest::addColumn<qreal>("cropRatio");
    QTest::addColumn<QSize>("outputSize");
    QTest::newRow("square crop to 300x300")
        << QSize(296, 296) << 1.0 << FinishedPicture::squareSize();
    // Scaled with its proportions kept, this crop would fill only rows 100 to 199 of the 300, and
    // the corner checks would fail.
    QTest::newRow("wide crop squeezed to 300x300")
        << QSize(600, 200) << 1.0 << FinishedPicture::squareSize();
    QTest::newRow("16:9 crop to 320x180") << QSize(1600, 900) << 1.0 << FinishedPicture::wideSize();
    QTest::newRow("square crop stretched to 320x180")
        << QSize(100, 100) << 1.0 << FinishedPicture::wideSize();
    QTest::newRow("crop of ratio 2 to 300x300")
        << QSize(200, 200) << 2.0 << FinishedPicture::squareSize();
}

void TestFinishedPicture::stretchedOverWhite()
{
    QFETCH(QSize, cropSize);
    QFETCH(qreal, cropRatio);
    QFETCH(QSize, outputSize);

    const QPixmap result =
        FinishedPicture::render(PixelHelpers::quadrants(cropSize, cropRatio), outputSize);
    // QPixmap::size() counts device pixels, so the row with a crop of ratio 2 expects the same
    // 300x300 as the others.
    QCOMPARE(result.size(), outputSize);
    const QImage image = result.toImage();
    const int w = outputSize.width();
    const int h = outputSize.height();
    // Each quadrant of the crop covers the same quadrant of the output, out to its corner.
    QVERIFY(near(image.pixel(0, 0), Qt::red));
    QVERIFY(near(image.pixel(w - 1, 0), Qt::green));
    QVERIFY(near(image.pixel(0, h - 1), Qt::blue));
    QVERIFY(near(image.pixel(w - 1, h - 1), Qt::yellow));
    QVERIFY(near(image.pixel(w / 4, h / 4), Qt::red));
    QVERIFY(near(image.pixel(3 * w / 4, 3 * h / 4), Qt::yellow));
}

void TestFinishedPicture::transparentBecomesWhite_data()
{
    QTest::addColumn<QSize>("outputSize");
    QTest::newRow("300x300") << FinishedPicture::squareSize();
    QTest::newRow("320x180") << FinishedPicture::wideSize();
}

void TestFinishedPicture::transparentBecomesWhite()
{
    QFETCH(QSize, outputSize);

    QImage crop(200, 100, QImage::Format_ARGB32_Premultiplied);
    crop.fill(Qt::transparent);
    // The right half is half-transparent black: it must come out mid grey, over white.
    for (int y = 0; y < crop.height(); ++y) {
        // The format is premultiplied, and black stays black at any alpha, so this value can be
        // stored as it is. Over white it gives 255 * (255 - 128) / 255 = 127, the grey expected
        // below.
        for (int x = crop.width() / 2; x < crop.width(); ++x)
            crop.setPixel(x, y, qRgba(0, 0, 0, 128));
    }

    const QImage image = FinishedPicture::render(QPixmap::fromImage(crop), outputSize).toImage();
    QCOMPARE(image.size(), outputSize);
    for (int y = 0; y < image.height(); y += 5) {
        for (int x = 0; x < image.width(); x += 5)
            QCOMPARE(qAlpha(image.pixel(x, y)), 255);
    }
    QVERIFY(near(image.pixel(10, 10), Qt::white, 0));
    // A quarter across, 75 of 300 or 80 of 320, lies well inside the transparent half, so the
    // white must be exact. The grey is read 10 pixels from the right edge, away from the blend
    // where the halves meet.
    QVERIFY(near(image.pixel(outputSize.width() / 4, outputSize.height() - 1), Qt::white, 0));
    QVERIFY(near(image.pixel(outputSize.width() - 10, 10), QColor(127, 127, 127), 2));
}

void TestFinishedPicture::nothingToRender()
{
    QVERIFY(FinishedPicture::render(QPixmap(), FinishedPicture::squareSize()).isNull());
    QPixmap crop(10, 10);
    crop.fill(Qt::red);
    // A default QSize is -1 x -1, so this is an invalid size with a usable crop, the reverse of
    // the check above.
    QVERIFY(FinishedPicture::render(crop, QSize()).isNull());
}

void TestFinishedPicture::fromReducedCopy_data()
{
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QRect>("source");
    QTest::addColumn<QSize>("outputSize");
    // The middle square of the photo: (2400 - 1800) / 2 = 300 columns are left out on each side.
    QTest::newRow("fitted 4:3 photo") << QSize(2400, 1800) << QRect(300, 0, 1800, 1800)
                                      << FinishedPicture::squareSize();
    QTest::newRow("whole wide cover") << QSize(3200, 1800) << QRect(0, 0, 3200, 1800)
                                      << FinishedPicture::wideSize();
    // Halving puts the corner at 166.5, 38.5, between pixels of the reduced copy, so the edges
    // have to be rounded.
    QTest::newRow("odd part off the grid") << QSize(2400, 1800) << QRect(333, 77, 1501, 1499)
                                           << FinishedPicture::squareSize();
    QTest::newRow("just twice the output") << QSize(700, 700) << QRect(50, 50, 600, 600)
                                           << FinishedPicture::squareSize();
}

void TestFinishedPicture::fromReducedCopy()
{
    QFETCH(QSize, pictureSize);
    QFETCH(QRect, source);
    QFETCH(QSize, outputSize);
    const QImage picture = gradient(pictureSize);
    const PicturePyramid pyramid(picture);
    // Cut from the same picture at the same rectangle, so both ways of rendering must show the
    // same content.
    const QPixmap crop = QPixmap::fromImage(picture.copy(source));

    const QImage reduced = FinishedPicture::render(crop, outputSize, pyramid, source).toImage();
    QCOMPARE(reduced.size(), outputSize);
    // What averaging the crop itself gives, within the rounding of its edges to the pixels of
    // the reduced copy.
    const QImage whole = FinishedPicture::render(crop, outputSize).toImage();
    const int difference = maxDifference(reduced, whole);
    // In a picture 2400 wide red rises one level in about 9.4 pixels, so a read 40 pixels off
    // shifts it by about four levels and fails, while rounding by a pixel or so passes.
    QVERIFY2(difference <= 2, qPrintable(QString::number(difference)));
}

void TestFinishedPicture::cropOfAnotherPictureRendersItself_data()
{
    // Each row breaks one condition: no rectangle, a side of 1200 against the crop's 1600, and a
    // right edge at 1000 + 1600 = 2600, past the picture's 2400.
    QTest::addColumn<QRect>("source");
    QTest::newRow("no place given") << QRect();
    QTest::newRow("place of another size") << QRect(0, 0, 1200, 1200);
    QTest::newRow("place outside the picture") << QRect(1000, 0, 1600, 1600);
}

void TestFinishedPicture::cropOfAnotherPictureRendersItself()
{
    QFETCH(QRect, source);
    const PicturePyramid pyramid(gradient(QSize(2400, 1800)));
    // At 1600 the crop is over five times the output, large enough for a reduced copy, so only the
    // rectangle can rule the pyramid out. The gradient holds blue 90 everywhere, so anything read
    // from it would miss pure red at tolerance 0.
    QPixmap crop(1600, 1600);
    crop.fill(Qt::red);

    const QImage image =
        FinishedPicture::render(crop, FinishedPicture::squareSize(), pyramid, source).toImage();
    QCOMPARE(image.size(), FinishedPicture::squareSize());
    QVERIFY(near(image.pixel(150, 150), Qt::red, 0));
    QVERIFY(near(image.pixel(299, 0), Qt::red, 0));
}

void TestFinishedPicture::readsTheReducedCopyOnlyWhereItHoldsEnough_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("fromPyramid");
    // The reduced copy a level down holds half the side: enough from twice the output on.
    QTest::newRow("fitted photo") << 1800 << true;
    QTest::newRow("twice the output") << 600 << true;
    // Half of 599 is 299.5, short of the 300 pixels needed, while 600 gives exactly 300; the two
    // rows hold the limit from both sides.
    QTest::newRow("just under twice") << 599 << false;
}

void TestFinishedPicture::readsTheReducedCopyOnlyWhereItHoldsEnough()
{
    QFETCH(int, side);
    QFETCH(bool, fromPyramid);
    // The pyramid's picture and the crop differ on purpose, so the colour tells which was read.
    QImage blue(2400, 1800, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const PicturePyramid pyramid(blue);
    QPixmap crop(side, side);
    crop.fill(Qt::red);

    // The rectangle has the crop's size and lies inside the 2400x1800 picture, so the side alone
    // decides which source is read.
    const QImage image = FinishedPicture::render(crop, FinishedPicture::squareSize(), pyramid,
                                                 QRect(0, 0, side, side))
                             .toImage();
    QCOMPARE(image.size(), FinishedPicture::squareSize());
    QVERIFY(near(image.pixel(150, 150), fromPyramid ? QColor(Qt::blue) : QColor(Qt::red), 0));
}

// QPixmap needs a GUI application object, which this macro creates before the tests run.
QTEST_MAIN(TestFinishedPicture)
#include "tst_finishedpicture.moc"
