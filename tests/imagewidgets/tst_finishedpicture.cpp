#include "finishedpicture.h"
#include "pixelhelpers.h"

#include <QtTest>

using PixelHelpers::near;

class TestFinishedPicture : public QObject
{
    Q_OBJECT

private slots:
    void stretchedOverWhite_data();
    void stretchedOverWhite();
    void transparentBecomesWhite_data();
    void transparentBecomesWhite();
    void nothingToRender();
};

void TestFinishedPicture::stretchedOverWhite_data()
{
    QTest::addColumn<QSize>("cropSize");
    QTest::addColumn<qreal>("cropRatio");
    QTest::addColumn<QSize>("outputSize");
    QTest::newRow("square crop to 300x300")
        << QSize(296, 296) << 1.0 << FinishedPicture::squareSize();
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
    QVERIFY(near(image.pixel(outputSize.width() / 4, outputSize.height() - 1), Qt::white, 0));
    QVERIFY(near(image.pixel(outputSize.width() - 10, 10), QColor(127, 127, 127), 2));
}

void TestFinishedPicture::nothingToRender()
{
    QVERIFY(FinishedPicture::render(QPixmap(), FinishedPicture::squareSize()).isNull());
    QPixmap crop(10, 10);
    crop.fill(Qt::red);
    QVERIFY(FinishedPicture::render(crop, QSize()).isNull());
}

QTEST_MAIN(TestFinishedPicture)
#include "tst_finishedpicture.moc"
