#include "cropgeometry.h"
#include "picturepyramid.h"
#include "previewscaler.h"

#include <QtTest>

#include <cmath>

namespace {

// Grain on broad gradients, as in a photo: every pixel differs, so a level that averages the
// wrong pixels or a reduction from the wrong place shows.
QImage grainyPicture(const QSize &size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, QImage::Format_ARGB32);
    quint32 noise = 12345u;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 26) - 32;
            image.setPixel(x, y,
                           qRgba(qBound(0, 255 * x / size.width() + grain, 255),
                                 qBound(0, 255 * y / size.height() - grain, 255),
                                 qBound(0, 128 + grain, 255),
                                 format == QImage::Format_RGB32 ? 255 : 64 + (x * 7 + y) % 192));
        }
    }
    return image.convertToFormat(format);
}

// One byte of each of the four pixels' channels averaged and rounded, as a level must hold it.
QRgb meanOf(const QImage &image, int x, int y)
{
    int sums[4] = {0, 0, 0, 0};
    for (const QPoint p :
         {QPoint(x, y), QPoint(x + 1, y), QPoint(x, y + 1), QPoint(x + 1, y + 1)}) {
        const QRgb c = reinterpret_cast<const QRgb *>(image.constScanLine(p.y()))[p.x()];
        sums[0] += qRed(c);
        sums[1] += qGreen(c);
        sums[2] += qBlue(c);
        sums[3] += qAlpha(c);
    }
    return qRgba((sums[0] + 2) / 4, (sums[1] + 2) / 4, (sums[2] + 2) / 4, (sums[3] + 2) / 4);
}

struct Difference
{
    double mean = 0;
    int largest = 0;
};

Difference difference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    Difference d;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            for (const int delta : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q),
                                    qAlpha(p) - qAlpha(q)}) {
                sum += std::abs(delta);
                d.largest = qMax(d.largest, std::abs(delta));
            }
        }
    }
    d.mean = sum / (4.0 * x.width() * x.height());
    return d;
}

// Within about a grey level on average, and never more than 10 levels off, of averaging the
// picture. A crop that begins between two pixels of a level is read from the nearest one, half a
// level pixel away: on the grain that costs up to 1.0 on average and 8 at most, while a level
// one too coarse already gives 1.4 and 12.
bool closeToDirect(const QImage &reduced, const QImage &direct, QString *why)
{
    const Difference d = difference(reduced, direct);
    *why = QStringLiteral("mean %1, largest %2").arg(d.mean).arg(d.largest);
    return d.mean < 1.2 && d.largest <= 10;
}

} // namespace

class TestPicturePyramid : public QObject
{
    Q_OBJECT

private slots:
    void levelsHalveAndAverage_data();
    void levelsHalveAndAverage();
    void reducedMatchesAveragingThePicture_data();
    void reducedMatchesAveragingThePicture();
    void coverReductionOfSharedCropMatchesDirect_data();
    void coverReductionOfSharedCropMatchesDirect();
    void levelOneIsMadeWhereReadsReachIt_data();
    void levelOneIsMadeWhereReadsReachIt();
    void nothingToReduce();
};

void TestPicturePyramid::levelsHalveAndAverage_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("format");
    QTest::addColumn<QList<QSize>>("levels");
    QTest::newRow("opaque, even") << QSize(512, 256) << int(QImage::Format_RGB32)
                                  << QList<QSize>{{512, 256}, {256, 128}, {128, 64}};
    // A last odd row or column is left out below.
    QTest::newRow("opaque, odd sides") << QSize(301, 259) << int(QImage::Format_RGB32)
                                       << QList<QSize>{{301, 259}, {150, 129}, {75, 64}};
    QTest::newRow("premultiplied alpha")
        << QSize(260, 130) << int(QImage::Format_ARGB32_Premultiplied)
        << QList<QSize>{{260, 130}, {130, 65}};
    // Other formats are averaged as premultiplied pixels, without converting the picture.
    QTest::newRow("straight alpha")
        << QSize(260, 130) << int(QImage::Format_ARGB32) << QList<QSize>{{260, 130}, {130, 65}};
    QTest::newRow("too small for a level")
        << QSize(127, 500) << int(QImage::Format_RGB32) << QList<QSize>{{127, 500}};
}

void TestPicturePyramid::levelsHalveAndAverage()
{
    QFETCH(QSize, size);
    QFETCH(int, format);
    QFETCH(QList<QSize>, levels);

    const QImage picture = grainyPicture(size, QImage::Format(format));
    const PicturePyramid pyramid(picture);
    QCOMPARE(pyramid.levelCount(), levels.size());
    // The picture itself, not a copy.
    QCOMPARE(pyramid.level(0).constBits(), picture.constBits());
    for (int i = 1; i < levels.size(); ++i) {
        const QImage &level = pyramid.level(i);
        QCOMPARE(level.size(), levels.at(i));
        const QImage above =
            i == 1 ? picture.convertToFormat(level.format()) : pyramid.level(i - 1);
        for (const QPoint p : {QPoint(0, 0), QPoint(level.width() - 1, level.height() - 1),
                               QPoint(level.width() / 3, level.height() / 2)}) {
            QCOMPARE(reinterpret_cast<const QRgb *>(level.constScanLine(p.y()))[p.x()],
                     meanOf(above, 2 * p.x(), 2 * p.y()));
        }
    }
}

void TestPicturePyramid::reducedMatchesAveragingThePicture_data()
{
    QTest::addColumn<QRect>("source");
    QTest::addColumn<QSize>("size");
    // A 3000 x 2000 picture, as the previews and the crop view read it.
    QTest::newRow("fitted crop to 80x80") << QRect(499, 0, 2002, 2000) << QSize(80, 80);
    QTest::newRow("fitted crop to 40x40") << QRect(499, 0, 2002, 2000) << QSize(40, 40);
    QTest::newRow("whole picture to 160x90") << QRect(0, 0, 3000, 2000) << QSize(160, 90);
    QTest::newRow("zoomed corner to 120x120") << QRect(2711, 1713, 289, 287) << QSize(120, 120);
    QTest::newRow("odd offsets to 296x296") << QRect(1001, 333, 1517, 1499) << QSize(296, 296);
    QTest::newRow("small crop, no level") << QRect(10, 10, 150, 150) << QSize(80, 80);
}

void TestPicturePyramid::reducedMatchesAveragingThePicture()
{
    QFETCH(QRect, source);
    QFETCH(QSize, size);
    static const QImage picture = grainyPicture(QSize(3000, 2000));
    static const PicturePyramid pyramid(picture);

    const QImage reduced = pyramid.reduced(source, size);
    QCOMPARE(reduced.size(), size);
    const QImage direct =
        picture.copy(source).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QString why;
    QVERIFY2(closeToDirect(reduced, direct, &why), qPrintable(why));
}

void TestPicturePyramid::coverReductionOfSharedCropMatchesDirect_data()
{
    QTest::addColumn<QRect>("crop");
    QTest::addColumn<QSize>("deviceSize");
    QTest::newRow("fitted square crop") << QRect(500, 0, 2000, 2000) << QSize(80, 80);
    QTest::newRow("wide crop for a 16:9 preview") << QRect(0, 156, 3000, 1688) << QSize(320, 180);
    QTest::newRow("high density, zoomed") << QRect(1200, 800, 600, 600) << QSize(160, 160);
}

void TestPicturePyramid::coverReductionOfSharedCropMatchesDirect()
{
    QFETCH(QRect, crop);
    QFETCH(QSize, deviceSize);
    const QPixmap picture = QPixmap::fromImage(grainyPicture(QSize(3000, 2000)));
    const PicturePyramid pyramid(picture.toImage());
    const QPixmap shared = QPixmap::fromImage(CropGeometry::sharedPart(picture.toImage(), crop),
                                              Qt::NoFormatConversion);

    const QPixmap viaPyramid = PreviewScaler::reduceToCover(shared, deviceSize, pyramid, crop);
    const QPixmap direct = PreviewScaler::reduceToCover(shared, deviceSize);
    QCOMPARE(viaPyramid.size(), direct.size());
    QVERIFY(viaPyramid.width() >= deviceSize.width() && viaPyramid.height() >= deviceSize.height());
    QString why;
    QVERIFY2(closeToDirect(viaPyramid.toImage(), direct.toImage(), &why), qPrintable(why));

    // Where the crop lies is the caller's word, not found from its memory: a copy of the same
    // part reads the same reduced levels.
    const QPixmap copied = picture.copy(crop);
    QCOMPARE(PreviewScaler::reduceToCover(copied, deviceSize, pyramid, crop).toImage(),
             viaPyramid.toImage());
    // A crop said to be none of the picture's, or one whose size is not the rectangle's, is
    // reduced as it is.
    const QImage plain = PreviewScaler::reduceToCover(copied, deviceSize).toImage();
    QCOMPARE(PreviewScaler::reduceToCover(copied, deviceSize, pyramid, QRect()).toImage(), plain);
    QCOMPARE(PreviewScaler::reduceToCover(copied, deviceSize, pyramid, crop.adjusted(0, 0, 2, 0))
                 .toImage(),
             plain);
}

void TestPicturePyramid::levelOneIsMadeWhereReadsReachIt_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("format");
    QTest::newRow("opaque, odd sides") << QSize(603, 517) << int(QImage::Format_RGB32);
    QTest::newRow("straight alpha") << QSize(520, 700) << int(QImage::Format_ARGB32);
}

void TestPicturePyramid::levelOneIsMadeWhereReadsReachIt()
{
    QFETCH(QSize, size);
    QFETCH(int, format);

    const QImage picture = grainyPicture(size, QImage::Format(format));
    const QImage half = PicturePyramid::halved(picture);
    const PicturePyramid pyramid(picture);
    // The levels below it are made from the picture without it, to the same pixels.
    QCOMPARE(pyramid.madeRows(1), 0);
    QCOMPARE(pyramid.level(2), PicturePyramid::halved(half));

    // A draw of a part: its rows and their margin are made, as the whole level has them.
    const QRect part(40, 60, 100, 30);
    const QImage &drawn = pyramid.drawnPart(1, part);
    QVERIFY(pyramid.madeRows(1) >= part.height() + 4);
    QVERIFY(pyramid.madeRows(1) <= part.height() + 4 + 2 * 16);
    const QRect sampled = part.adjusted(-2, -2, 2, 2);
    QCOMPARE(drawn.copy(sampled), half.copy(sampled));

    // A read of another part keeps its rows beside the view's until the view has drawn twice
    // without it, since the previews read between the view's draws; draws from the picture give
    // every row back, the second of them what the draw before it reached.
    const QRect below(0, 200, 2 * pyramid.levelSize(1).width(), 300);
    const PicturePyramid eager(picture);
    eager.level(1);
    QCOMPARE(pyramid.reduced(below, QSize(120, 70)), eager.reduced(below, QSize(120, 70)));
    QCOMPARE(pyramid.averaged(below, QSize(300, 130)), eager.averaged(below, QSize(300, 130)));
    const int both = pyramid.madeRows(1);
    QVERIFY(both >= 150 + part.height());
    pyramid.drawnPart(1, part);
    QCOMPARE(pyramid.madeRows(1), both);
    pyramid.drawnPart(1, part);
    QVERIFY(pyramid.madeRows(1) < both);
    pyramid.drawnPart(0, picture.rect());
    QVERIFY(pyramid.madeRows(1) >= part.height());
    pyramid.drawnPart(0, picture.rect());
    QCOMPARE(pyramid.madeRows(1), 0);

    // Handed out whole, it is kept whole.
    QCOMPARE(pyramid.level(1), half);
    pyramid.drawnPart(0, picture.rect());
    QCOMPARE(pyramid.madeRows(1), half.height());
    QCOMPARE(pyramid.drawnPart(1, part), half);
}

void TestPicturePyramid::nothingToReduce()
{
    const PicturePyramid none;
    QVERIFY(none.isNull());
    QVERIFY(none.reduced(QRect(0, 0, 10, 10), QSize(5, 5)).isNull());
    QVERIFY(PicturePyramid(QImage()).isNull());

    const PicturePyramid pyramid(grainyPicture(QSize(400, 300)));
    QVERIFY(pyramid.reduced(QRect(500, 500, 10, 10), QSize(5, 5)).isNull());
    QVERIFY(pyramid.reduced(QRect(0, 0, 400, 300), QSize()).isNull());
}

QTEST_MAIN(TestPicturePyramid)
#include "tst_picturepyramid.moc"
