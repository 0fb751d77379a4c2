#include "cropgeometry.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QScrollBar>
#include <QtTest>

namespace {

// Every pixel differs from its neighbours, so a crop shifted by one pixel shows.
QPixmap codedPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
    }
    return QPixmap::fromImage(image);
}

// The crop model of both panels: the picture alone at the origin, the scene rectangle the
// picture's rectangle, scroll bars off.
struct CropView
{
    QGraphicsScene scene;
    QGraphicsView view;
    QPixmap picture;

    CropView(const QPixmap &pixmap, bool sideBorders)
        : picture(pixmap)
    {
        scene.addItem(new QGraphicsPixmapItem(picture));
        view.setScene(&scene);
        view.setSceneRect(0, 0, picture.width(), picture.height());
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignCenter);
        // The avatar maker's view has 1-pixel side borders; the local upload page's has none.
        view.setStyleSheet(
            sideBorders
                ? QStringLiteral("QGraphicsView { border: none; border-left: 1px solid #C5C8D0;"
                                 " border-right: 1px solid #C5C8D0; }")
                : QStringLiteral("QGraphicsView { border: none; }"));
        view.resize(298, 298);
    }

    void scrollTo(double scale, int h, int v)
    {
        view.setTransform(QTransform::fromScale(scale, scale));
        view.horizontalScrollBar()->setValue(h < 0 ? view.horizontalScrollBar()->maximum() : h);
        view.verticalScrollBar()->setValue(v < 0 ? view.verticalScrollBar()->maximum() : v);
    }
};

} // namespace

class TestCropGeometry : public QObject
{
    Q_OBJECT

private slots:
    void cropIsWhatTheViewShows_data();
    void cropIsWhatTheViewShows();
    void hiddenViewCropsWholePicture();
    void nullPictureGivesNullCrop();
    void sharedCropNeverWritesThePicture();
    void sharedRectKnowsOnlyViewsIntoThePicture();
};

void TestCropGeometry::cropIsWhatTheViewShows_data()
{
    QTest::addColumn<bool>("sideBorders");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("hScroll"); // view pixels; -1: as far as it goes
    QTest::addColumn<int>("vScroll");
    QTest::addColumn<QRect>("expected"); // picture pixels

    // 600 x 400 picture, 298 x 298 view.
    QTest::newRow("scale 1, scrolled") << false << 1.0 << 100 << 50 << QRect(100, 50, 298, 298);
    QTest::newRow("scale 2, scrolled") << false << 2.0 << 200 << 100 << QRect(100, 50, 149, 149);
    QTest::newRow("fitted to the height, right edge")
        << false << 298.0 / 400.0 << -1 << 0 << QRect(200, 0, 400, 400);
    QTest::newRow("zoom 4, bottom right") << false << 4.0 << -1 << -1 << QRect(526, 326, 74, 74);
    // The view's own rectangle counts, borders included: 2 view pixels wider than the
    // 296-pixel viewport.
    QTest::newRow("side borders, scale 1") << true << 1.0 << 100 << 50 << QRect(100, 50, 298, 298);
    QTest::newRow("side borders, scale 2") << true << 2.0 << 200 << 100 << QRect(100, 50, 149, 149);
}

void TestCropGeometry::cropIsWhatTheViewShows()
{
    QFETCH(bool, sideBorders);
    QFETCH(double, scale);
    QFETCH(int, hScroll);
    QFETCH(int, vScroll);
    QFETCH(QRect, expected);

    CropView crop(codedPicture(QSize(600, 400)), sideBorders);
    crop.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&crop.view));
    QCOMPARE(crop.view.viewport()->width(), sideBorders ? 296 : 298);
    crop.scrollTo(scale, hScroll, vScroll);

    QCOMPARE(CropGeometry::visibleSceneRect(&crop.view), expected);
    QCOMPARE(CropGeometry::sourceRect(&crop.view, crop.picture), expected);
    const QPixmap result = CropGeometry::crop(&crop.view, crop.picture);
    QCOMPARE(result.size(), expected.size());
    QCOMPARE(result.toImage(), crop.picture.toImage().copy(expected));
    // Shared, not copied: near the fitted scale a copy would double a large photo's memory.
    QCOMPARE(CropGeometry::sharedRect(result.toImage(), crop.picture.toImage()), expected);
}

void TestCropGeometry::hiddenViewCropsWholePicture()
{
    // The camera and library steps crop through a hidden view: the whole picture is kept.
    CropView crop(codedPicture(QSize(600, 400)), true);
    crop.scrollTo(2.0, 200, 100);
    QVERIFY(CropGeometry::visibleSceneRect(&crop.view).isEmpty());
    QCOMPARE(CropGeometry::crop(&crop.view, crop.picture).toImage(), crop.picture.toImage());

    crop.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&crop.view));
    crop.view.hide();
    QCOMPARE(CropGeometry::crop(&crop.view, crop.picture).size(), QSize(600, 400));
    QCOMPARE(CropGeometry::crop(nullptr, crop.picture).size(), QSize(600, 400));
}

void TestCropGeometry::nullPictureGivesNullCrop()
{
    // An empty camera frame or cover, shown or not, crops nothing.
    CropView crop(QPixmap(), false);
    crop.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&crop.view));
    QVERIFY(CropGeometry::sourceRect(&crop.view, QPixmap()).isEmpty());
    QVERIFY(CropGeometry::crop(&crop.view, QPixmap()).isNull());
    crop.view.hide();
    QVERIFY(CropGeometry::crop(&crop.view, QPixmap()).isNull());
}

void TestCropGeometry::sharedCropNeverWritesThePicture()
{
    const QPixmap picture = codedPicture(QSize(600, 400));
    const QImage before = picture.toImage().copy();
    QPixmap part =
        QPixmap::fromImage(CropGeometry::sharedPart(picture.toImage(), QRect(100, 50, 200, 100)));
    QCOMPARE(part.toImage(), before.copy(100, 50, 200, 100));

    // Whoever paints on a crop result (a host, say) gets a copy of its own.
    QPainter painter(&part);
    painter.fillRect(part.rect(), Qt::red);
    painter.end();
    QImage image = CropGeometry::sharedPart(picture.toImage(), QRect(0, 0, 10, 10));
    image.fill(Qt::blue);
    QCOMPARE(picture.toImage(), before);
    QCOMPARE(part.toImage().pixel(0, 0), qRgb(255, 0, 0));

    // The part keeps the pixels alive after the picture is gone.
    QImage kept;
    {
        const QImage doomed = codedPicture(QSize(64, 64)).toImage();
        kept = CropGeometry::sharedPart(doomed, QRect(8, 8, 16, 16));
    }
    QCOMPARE(kept.pixel(0, 0), qRgb(8, 8, 0));
}

void TestCropGeometry::sharedRectKnowsOnlyViewsIntoThePicture()
{
    const QImage picture = codedPicture(QSize(600, 400)).toImage();
    QCOMPARE(CropGeometry::sharedRect(picture, picture), picture.rect());
    QCOMPARE(
        CropGeometry::sharedRect(CropGeometry::sharedPart(picture, QRect(7, 3, 5, 2)), picture),
        QRect(7, 3, 5, 2));
    // Same pixels in memory of their own: no view.
    QVERIFY(CropGeometry::sharedRect(picture.copy(7, 3, 5, 2), picture).isEmpty());
    QVERIFY(CropGeometry::sharedRect(picture.copy(), picture).isEmpty());
    QVERIFY(CropGeometry::sharedRect(QImage(), picture).isEmpty());
}

QTEST_MAIN(TestCropGeometry)
#include "tst_cropgeometry.moc"
