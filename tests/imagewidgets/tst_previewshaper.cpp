#include "previewshaper.h"

#include "pixelhelpers.h"

#include <QPainter>
#include <QtTest>

using PixelHelpers::near;

namespace {

// A picture whose centre square is red and whose two outer bands, along its long side, are
// blue: a preview that keeps the aspect ratio shows only red.
QPixmap centreSquareOnBands(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const int side = qMin(size.width(), size.height());
    QPainter painter(&image);
    painter.fillRect(QRect((size.width() - side) / 2, (size.height() - side) / 2, side, side),
                     Qt::red);
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

class TestPreviewShaper : public QObject
{
    Q_OBJECT

private slots:
    void roundedSquareKeepsAspectRatio_data();
    void roundedSquareKeepsAspectRatio();
    void roundedSquareOfNothingIsTransparent();
};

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
    QCOMPARE(preview.size(), imageSize);
    const int w = imageSize.width();
    const int h = imageSize.height();
    // Middle of each edge, just inside: a stretched picture would put blue bands there.
    for (const QPoint &point : {QPoint(1, h / 2), QPoint(w - 2, h / 2), QPoint(w / 2, 1),
                                QPoint(w / 2, h - 2), QPoint(w / 2, h / 2)}) {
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
    const QImage preview = PreviewShaper::roundedSquare(QPixmap(), QSize(40, 40), 1.25).toImage();
    QCOMPARE(preview.size(), QSize(50, 50));
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x)
            QCOMPARE(qAlpha(preview.pixel(x, y)), 0);
}

QTEST_MAIN(TestPreviewShaper)
#include "tst_previewshaper.moc"
