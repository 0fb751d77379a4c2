#include <imageop.h>

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

enum class Shape { Circle, RoundedDefault, RoundedRadius6 };

// 200 × 100: a green quarter, a red half and a blue quarter side by side. Covering a square
// keeps only the red middle; a stretched fill would bring the green and blue in at the sides.
QPixmap stripes()
{
    QImage image(200, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 50, 100, Qt::green);
    painter.fillRect(50, 0, 100, 100, Qt::red);
    painter.fillRect(150, 0, 50, 100, Qt::blue);
    painter.end();
    return QPixmap::fromImage(image);
}

QPixmap shaped(Shape shape, const QPixmap &source, const QSize &size, double ratio)
{
    switch (shape) {
    case Shape::Circle:
        return ImageOp::magicAvatarSvg(source, size, ratio);
    case Shape::RoundedDefault:
        return ImageOp::roundedRectCoursePixmap(source, QSizeF(size), ratio);
    case Shape::RoundedRadius6:
        return ImageOp::roundedRectCoursePixmap(source, QSizeF(size), ratio, 6);
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Shape)

class TstImageOp : public QObject
{
    Q_OBJECT

private slots:
    void shapesAreDrawnAtDeviceSize_data();
    void shapesAreDrawnAtDeviceSize();
    void circleEdgeIsAntialiased();
    void nullSourceGivesNullPixmap_data();
    void nullSourceGivesNullPixmap();
};

void TstImageOp::shapesAreDrawnAtDeviceSize_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("deviceSize");
    QTest::addColumn<QColor>("leftColour"); // 2:1 stripes covering a square keep only red

    QTest::newRow("circle 40, ratio 1")
        << Shape::Circle << QSize(40, 40) << 1.0 << QSize(40, 40) << QColor(Qt::red);
    QTest::newRow("circle 80, ratio 2")
        << Shape::Circle << QSize(80, 80) << 2.0 << QSize(160, 160) << QColor(Qt::red);
    QTest::newRow("circle 40, ratio 1.25")
        << Shape::Circle << QSize(40, 40) << 1.25 << QSize(50, 50) << QColor(Qt::red);
    QTest::newRow("rounded 160 x 90, ratio 1")
        << Shape::RoundedDefault << QSize(160, 90) << 1.0 << QSize(160, 90) << QColor(Qt::green);
    QTest::newRow("rounded 160 x 90, ratio 2")
        << Shape::RoundedDefault << QSize(160, 90) << 2.0 << QSize(320, 180) << QColor(Qt::green);
    QTest::newRow("radius 6, 80, ratio 1.5")
        << Shape::RoundedRadius6 << QSize(80, 80) << 1.5 << QSize(120, 120) << QColor(Qt::red);
}

void TstImageOp::shapesAreDrawnAtDeviceSize()
{
    QFETCH(Shape, shape);
    QFETCH(QSize, size);
    QFETCH(double, ratio);
    QFETCH(QSize, deviceSize);
    QFETCH(QColor, leftColour);

    const QPixmap pixmap = shaped(shape, stripes(), size, ratio);
    QCOMPARE(pixmap.size(), deviceSize);
    QCOMPARE(pixmap.devicePixelRatioF(), ratio);

    const QImage image = pixmap.toImage();
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::red));
    // Just inside the left edge, half-way down: the picture covers the shape without stretching,
    // so the green quarter is cut off for a square and only trimmed for 16:9.
    const QColor left = image.pixelColor(qRound(3 * ratio), image.height() / 2);
    QCOMPARE(left, leftColour);
}

void TstImageOp::circleEdgeIsAntialiased()
{
    const QImage image = ImageOp::magicAvatarSvg(stripes(), QSize(80, 80), 1.0).toImage();
    // Along the top-left diagonal the edge passes from transparent to opaque through partial alpha.
    int partial = 0;
    for (int i = 0; i < 40; ++i) {
        const int alpha = qAlpha(image.pixel(i, i));
        if (alpha > 0 && alpha < 255)
            ++partial;
    }
    QVERIFY(partial >= 1);
    QVERIFY(qAlpha(image.pixel(40, 0)) > 200); // the top of the circle touches the edge
    QCOMPARE(qAlpha(image.pixel(8, 8)), 0);    // outside the circle, inside the square
}

void TstImageOp::nullSourceGivesNullPixmap_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::newRow("circle") << Shape::Circle;
    QTest::newRow("rounded") << Shape::RoundedDefault;
    QTest::newRow("rounded radius 6") << Shape::RoundedRadius6;
}

void TstImageOp::nullSourceGivesNullPixmap()
{
    QFETCH(Shape, shape);
    QVERIFY(shaped(shape, QPixmap(), QSize(40, 40), 2.0).isNull());
    QVERIFY(shaped(shape, stripes(), QSize(0, 40), 1.0).isNull());
}

QTEST_MAIN(TstImageOp)

#include "tst_imageop.moc"
