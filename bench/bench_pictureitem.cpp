// Cost of one repaint of the crop view's picture layer for camera and phone-sized photos.
//
// "pictureLayer" draws the visible part two ways: "copy then draw" copies it out of the picture
// and stretches the copy, "draw source" draws the same source rectangle straight from the
// picture, as the item does. "viewportRepaint" is a whole repaint of a real crop view with the
// item and its shade. Run: QT_QPA_PLATFORM=offscreen bench_pictureitem

#include "cropgeometry.h"
#include "customgraphicspixmapitem.h"

#include <QGraphicsScene>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QtTest>

namespace {

constexpr int kView = 298;
constexpr int kWindow = 296;

QPixmap photo(const QSize &size)
{
    // An opaque picture, as a decoded photo is; the gradient keeps it from being one colour.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(200, 40, 10));
    gradient.setColorAt(0.5, QColor(20, 160, 90));
    gradient.setColorAt(1, QColor(30, 60, 220));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    return QPixmap::fromImage(image);
}

// The avatar maker's crop view: 298 x 298 with 1-pixel side borders, the picture fitted to the
// 296-pixel window, zoomed by the slider's extra scale and centred.
struct CropView
{
    QGraphicsScene scene;
    QGraphicsView view;
    CustomGraphicsPixmapItem *item = new CustomGraphicsPixmapItem;

    CropView(const QPixmap &picture, double extraScale)
    {
        item->setTransformationMode(Qt::SmoothTransformation);
        item->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
        item->setAvatarType(SquareAvatar);
        item->setGraphicsView(&view);
        scene.addItem(item);
        item->setPixmap(picture);
        view.setScene(&scene);
        view.setSceneRect(0, 0, picture.width(), picture.height());
        view.setStyleSheet(QStringLiteral("QGraphicsView { border: none;"
                                          " border-left: 1px solid #C5C8D0;"
                                          " border-right: 1px solid #C5C8D0; }"));
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setDragMode(QGraphicsView::ScrollHandDrag);
        view.setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        view.setFixedSize(kView, kView);
        const double fit =
            qMax(double(kWindow) / picture.width(), double(kWindow) / picture.height());
        view.setTransform(QTransform::fromScale(fit + extraScale, fit + extraScale));
        view.show();
        view.centerOn(picture.width() / 2.0, picture.height() / 2.0);
    }
};

QPainterPath viewportClip()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, kWindow, kView), 5, 5, Qt::AbsoluteSize);
    return path;
}

} // namespace

class BenchPictureItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureLayer_data();
    void pictureLayer();
    void viewportRepaint_data() { addRows(); }
    void viewportRepaint();

private:
    static void addRows();
    QPixmap m_photo12;
    QPixmap m_photo48;
};

void BenchPictureItem::initTestCase()
{
    m_photo12 = photo(QSize(4000, 3000));
    m_photo48 = photo(QSize(8000, 6000));
}

void BenchPictureItem::addRows()
{
    QTest::addColumn<int>("megapixels");
    QTest::addColumn<double>("extraScale");
    QTest::newRow("12 MP fitted") << 12 << 0.0;
    QTest::newRow("12 MP zoomed +1.0") << 12 << 1.0;
    QTest::newRow("48 MP fitted") << 48 << 0.0;
    QTest::newRow("48 MP zoomed +1.0") << 48 << 1.0;
}

void BenchPictureItem::pictureLayer_data()
{
    QTest::addColumn<int>("megapixels");
    QTest::addColumn<double>("extraScale");
    QTest::addColumn<bool>("copyFirst");
    for (const int megapixels : {12, 48}) {
        for (const double extraScale : {0.0, 1.0}) {
            for (const bool copyFirst : {true, false}) {
                QTest::addRow("%d MP %s, %s", megapixels, extraScale > 0 ? "zoomed +1.0" : "fitted",
                              copyFirst ? "copy then draw" : "draw source")
                    << megapixels << extraScale << copyFirst;
            }
        }
    }
}

void BenchPictureItem::pictureLayer()
{
    QFETCH(int, megapixels);
    QFETCH(double, extraScale);
    QFETCH(bool, copyFirst);
    const QPixmap &picture = megapixels == 12 ? m_photo12 : m_photo48;
    CropView crop(picture, extraScale);
    QVERIFY(QTest::qWaitForWindowExposed(&crop.view));
    const QRect source = CropGeometry::sourceRect(&crop.view, picture);
    QVERIFY(!source.isEmpty());

    QImage viewport(kWindow, kView, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&viewport);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setClipPath(viewportClip());
    if (copyFirst) {
        QBENCHMARK
        {
            const QPixmap part = picture.copy(source);
            painter.drawPixmap(viewport.rect(), part);
        }
    } else {
        QBENCHMARK
        {
            painter.drawPixmap(QRectF(viewport.rect()), picture, QRectF(source));
        }
    }
}

void BenchPictureItem::viewportRepaint()
{
    QFETCH(int, megapixels);
    QFETCH(double, extraScale);
    CropView crop(megapixels == 12 ? m_photo12 : m_photo48, extraScale);
    QVERIFY(QTest::qWaitForWindowExposed(&crop.view));
    QBENCHMARK
    {
        crop.view.viewport()->repaint();
    }
}

QTEST_MAIN(BenchPictureItem)
#include "bench_pictureitem.moc"
