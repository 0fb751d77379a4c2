#include "imagepreviewlabel.h"
#include "pixelhelpers.h"

#include <QtTest>

using PixelHelpers::near;
using PixelHelpers::quadrants;

namespace {

// Renders the label alone onto a transparent image of its own size.
QImage render(ImagePreviewLabel &label)
{
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class TestImagePreviewLabel : public QObject
{
    Q_OBJECT

private slots:
    void stretchesPictureOverWholeLabel_data();
    void stretchesPictureOverWholeLabel();
    void paintsNothingWithoutPicture_data();
    void paintsNothingWithoutPicture();
};

void TestImagePreviewLabel::stretchesPictureOverWholeLabel_data()
{
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<qreal>("pictureRatio");
    QTest::addColumn<QSize>("labelSize");
    QTest::newRow("60x60 into 40x40") << QSize(60, 60) << 1.0 << QSize(40, 40);
    QTest::newRow("160x90 squeezed into 80x80") << QSize(160, 90) << 1.0 << QSize(80, 80);
    QTest::newRow("picture of ratio 2 into 40x40") << QSize(80, 80) << 2.0 << QSize(40, 40);
    QTest::newRow("small picture grown to 80x80") << QSize(20, 20) << 1.0 << QSize(80, 80);
}

void TestImagePreviewLabel::stretchesPictureOverWholeLabel()
{
    QFETCH(QSize, pictureSize);
    QFETCH(qreal, pictureRatio);
    QFETCH(QSize, labelSize);

    ImagePreviewLabel label;
    label.setFixedSize(labelSize);
    // Settings that a plain label would honour: none of them may shift or shrink the picture.
    label.setAlignment(Qt::AlignRight | Qt::AlignBottom);
    label.setMargin(6);
    label.setPixmap(quadrants(pictureSize, pictureRatio));

    const QImage image = render(label);
    const int w = labelSize.width();
    const int h = labelSize.height();
    // The four corners prove that the picture reaches every edge (not letter-boxed); the quarter
    // points prove that each quadrant is stretched over a quarter of the label (not cropped).
    QVERIFY(near(image.pixel(0, 0), Qt::red));
    QVERIFY(near(image.pixel(w - 1, 0), Qt::green));
    QVERIFY(near(image.pixel(0, h - 1), Qt::blue));
    QVERIFY(near(image.pixel(w - 1, h - 1), Qt::yellow));
    QVERIFY(near(image.pixel(w / 4, h / 4), Qt::red));
    QVERIFY(near(image.pixel(3 * w / 4, h / 4), Qt::green));
    QVERIFY(near(image.pixel(w / 4, 3 * h / 4), Qt::blue));
    QVERIFY(near(image.pixel(3 * w / 4, 3 * h / 4), Qt::yellow));
}

void TestImagePreviewLabel::paintsNothingWithoutPicture_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty label") << QString();
    QTest::newRow("text only") << QStringLiteral("ABC");
}

void TestImagePreviewLabel::paintsNothingWithoutPicture()
{
    QFETCH(QString, text);
    ImagePreviewLabel label;
    label.setFixedSize(40, 40);
    label.setText(text);
    label.setFrameStyle(QFrame::Box);
    label.setAutoFillBackground(false);

    const QImage image = render(label);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(qAlpha(image.pixel(x, y)), 0);
    }
}

QTEST_MAIN(TestImagePreviewLabel)
#include "tst_imagepreviewlabel.moc"
