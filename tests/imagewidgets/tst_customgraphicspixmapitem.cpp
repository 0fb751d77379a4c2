#include "customgraphicspixmapitem.h"
#include "picturepyramid.h"
#include "pixelhelpers.h"
#include "shademask.h"

#include <QGraphicsScene>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QVBoxLayout>
#include <QtTest>

using PixelHelpers::near;

namespace {

const QColor kBackground(255, 0, 255);
// White and red under the item's shade (35, 35, 35 at alpha 50).
const QColor kShadedWhite(212, 212, 212);
const QColor kShadedRed(212, 7, 7);

QPixmap filled(const QSize &size, const QColor &colour)
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

// A crop view set up the way both panels set theirs up, shown and without a frame, so the
// viewport is the whole view.
struct CropView
{
    QGraphicsScene scene;
    QGraphicsView view;
    CustomGraphicsPixmapItem *item = new CustomGraphicsPixmapItem;

    CropView(const QPixmap &picture, int avatarType, const QSize &viewSize = QSize(298, 298))
    {
        item->setTransformationMode(Qt::SmoothTransformation);
        item->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
        item->setAvatarType(AvatarType(avatarType));
        item->setGraphicsView(&view);
        scene.addItem(item);
        item->setPixmap(picture);
        view.setScene(&scene);
        view.setSceneRect(0, 0, picture.width(), picture.height());
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setDragMode(QGraphicsView::ScrollHandDrag);
        view.setAlignment(Qt::AlignCenter);
        view.setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        // Whatever the item leaves unpainted shows in this colour.
        view.setBackgroundBrush(kBackground);
        view.resize(viewSize);
        view.show();
    }

    QImage shot() { return view.viewport()->grab().toImage(); }
};

// Calls the item's paint from its own paint event, as a scene would, without any view.
class PaintProbe : public QWidget
{
public:
    explicit PaintProbe(CustomGraphicsPixmapItem *item)
        : m_item(item)
    {
        resize(100, 100);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        QStyleOptionGraphicsItem option;
        m_item->paint(&painter, &option, this);
    }

private:
    CustomGraphicsPixmapItem *m_item;
};

} // namespace

class TestCustomGraphicsPixmapItem : public QObject
{
    Q_OBJECT

private slots:
    void shadeFollowsAvatarType_data();
    void shadeFollowsAvatarType();
    void shadeFollowsLaterResizeAndType();
    void shadeEdgeIsWhatAPainterFillGives();
    void viewportShowsVisiblePartOfPicture_data();
    void viewportShowsVisiblePartOfPicture();
    void smallScalesShowNoMoire_data();
    void smallScalesShowNoMoire();
    void zoomedDrawMakesWhatItShows_data();
    void zoomedDrawMakesWhatItShows();
    void paintWithoutUsableView_data();
    void paintWithoutUsableView();
    void nullWidgetDrawsOnlyWithoutView();
    void backdropKeepsWhatTheScreenShows_data();
    void backdropKeepsWhatTheScreenShows();
};

void TestCustomGraphicsPixmapItem::shadeFollowsAvatarType_data()
{
    QTest::addColumn<int>("avatarType");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("expected");

    const QPoint centre(149, 149);
    const QPoint topMiddle(149, 3);
    // Outside the inscribed circle, inside the rounded squares' corners.
    const QPoint nearCorner(40, 40);
    // Outside the rounded corner of every window, inside the viewport's 5-pixel rounding.
    const QPoint corner(6, 6);
    // Outside the viewport's own rounded corner: nothing is painted there.
    const QPoint viewportCorner(0, 0);

    const QColor white(Qt::white);
    QTest::newRow("circle: centre clear") << 0 << centre << white;
    QTest::newRow("circle: top middle clear") << 0 << topMiddle << white;
    QTest::newRow("circle: outside the circle shaded") << 0 << nearCorner << kShadedWhite;
    QTest::newRow("circle: viewport corner unpainted") << 0 << viewportCorner << kBackground;
    for (int type : {1, 2, 3}) {
        QTest::addRow("type %d: centre clear", type) << type << centre << white;
        QTest::addRow("type %d: inside rounded corner clear", type) << type << nearCorner << white;
        QTest::addRow("type %d: corner shaded", type) << type << corner << kShadedWhite;
        QTest::addRow("type %d: viewport corner unpainted", type)
            << type << viewportCorner << kBackground;
    }
    QTest::newRow("unknown type: centre shaded") << 7 << centre << kShadedWhite;
    QTest::newRow("unknown type: corner shaded") << 7 << corner << kShadedWhite;
}

void TestCustomGraphicsPixmapItem::shadeFollowsAvatarType()
{
    QFETCH(int, avatarType);
    QFETCH(QPoint, point);
    QFETCH(QColor, expected);

    CropView crop(filled(QSize(600, 600), Qt::white), avatarType);
    QVERIFY(QTest::qWaitForWindowExposed(&crop.view));
    const QImage image = crop.shot();
    QVERIFY2(near(image.pixel(point), expected), qPrintable(QColor(image.pixel(point)).name()));
}

void TestCustomGraphicsPixmapItem::shadeEdgeIsWhatAPainterFillGives()
{
    CropView crop(filled(QSize(600, 600), Qt::white), CircleAvatar);
    QVERIFY(QTest::qWaitForWindowExposed(&crop.view));
    const QImage image = crop.shot();
    // The shade filled, antialiased, over the same white: the circle's edge pixels included.
    QImage expected(image.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    ShadeMask mask;
    mask.setWindow(ShadeMask::Window::Ellipse);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(mask.path(expected.rect()), QColor(35, 35, 35, 50));
    }
    // Away from the viewport's own rounded corners.
    int compared = 0;
    for (int y = 8; y < image.height() - 8; ++y) {
        for (int x = 8; x < image.width() - 8; ++x) {
            QVERIFY2(near(image.pixel(x, y), QColor(expected.pixel(x, y)), 1),
                     qPrintable(QStringLiteral("at %1,%2: %3, expected %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(QColor(image.pixel(x, y)).name(),
                                         QColor(expected.pixel(x, y)).name())));
            ++compared;
        }
    }
    QVERIFY(compared > 70000);
}

void TestCustomGraphicsPixmapItem::shadeFollowsLaterResizeAndType()
{
    CropView crop(filled(QSize(600, 600), Qt::white), CircleAvatar);
    QVERIFY(QTest::qWaitForWindowExposed(&crop.view));
    QVERIFY(near(crop.shot().pixel(50, 50), Qt::white));

    // Inside the old 298-pixel circle, outside the new 400-pixel one.
    crop.view.resize(400, 400);
    QTRY_COMPARE(crop.view.viewport()->size(), QSize(400, 400));
    QVERIFY(near(crop.shot().pixel(50, 50), kShadedWhite));

    crop.item->setAvatarType(SquareAvatar);
    QVERIFY(near(crop.shot().pixel(50, 50), Qt::white));
    QVERIFY(near(crop.shot().pixel(8, 8), kShadedWhite));
}

void TestCustomGraphicsPixmapItem::viewportShowsVisiblePartOfPicture_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("hScroll"); // -1: as far right as it goes
    QTest::addColumn<int>("vScroll"); // -1: as far down as it goes

    const double fit = 298.0 / 400.0;
    QTest::newRow("fitted, left edge") << fit << 0 << 0;
    QTest::newRow("fitted, right edge") << fit << -1 << 0;
    QTest::newRow("zoom 2 on the centre") << 2.0 << 451 << 251;
    QTest::newRow("zoom 3, bottom right") << 3.0 << -1 << -1;
    QTest::newRow("zoom 1.35, part way") << 1.35 << 170 << 60;
}

void TestCustomGraphicsPixmapItem::viewportShowsVisiblePartOfPicture()
{
    QFETCH(double, scale);
    QFETCH(int, hScroll);
    QFETCH(int, vScroll);

    const QSize pictureSize(600, 400);
    CropView crop(PixelHelpers::quadrants(pictureSize), SquareAvatar);
    crop.item->setMaskVisible(false);
    QVERIFY(QTest::qWaitForWindowExposed(&crop.view));
    crop.view.setTransform(QTransform::fromScale(scale, scale));
    QScrollBar *h = crop.view.horizontalScrollBar();
    QScrollBar *v = crop.view.verticalScrollBar();
    h->setValue(hScroll < 0 ? h->maximum() : hScroll);
    v->setValue(vScroll < 0 ? v->maximum() : vScroll);

    const QImage image = crop.shot();
    QSet<QRgb> seen;
    // Every viewport pixel must show the colour of the picture pixel that the view maps it to;
    // pixels within a few picture pixels of a quadrant border are left out (smoothing).
    for (int y = 8; y < 290; y += 7) {
        for (int x = 8; x < 290; x += 7) {
            const QPointF scene = crop.view.mapToScene(QPoint(x, y));
            if (qAbs(scene.x() - pictureSize.width() / 2) < 4 ||
                qAbs(scene.y() - pictureSize.height() / 2) < 4)
                continue;
            const QColor expected = PixelHelpers::quadrantColour(scene, pictureSize);
            QVERIFY2(near(image.pixel(x, y), expected),
                     qPrintable(QStringLiteral("at %1,%2: %3, expected %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(QColor(image.pixel(x, y)).name(), expected.name())));
            seen.insert(expected.rgb());
        }
    }
    QVERIFY(!seen.isEmpty());
}

void TestCustomGraphicsPixmapItem::smallScalesShowNoMoire_data()
{
    QTest::addColumn<double>("scale");
    // A 2400 x 1600 photo of the finest pattern there is.
    QTest::newRow("fitted") << 298.0 / 1600.0;
    QTest::newRow("between halvings") << 0.3;
    QTest::newRow("just under half") << 0.45;
}

void TestCustomGraphicsPixmapItem::smallScalesShowNoMoire()
{
    QFETCH(double, scale);
    CropView crop(QPixmap::fromImage(PixelHelpers::checkerboard(QSize(2400, 1600))), SquareAvatar);
    crop.item->setMaskVisible(false);
    QVERIFY(QTest::qWaitForWindowExposed(&crop.view));
    crop.view.setTransform(QTransform::fromScale(scale, scale));
    crop.view.centerOn(1200, 800);

    // Each viewport pixel covers several picture pixels: it must show their mean, an even grey,
    // not whichever few of them a sampling draw happens to hit.
    const QImage shot = crop.shot().copy(8, 8, 282, 282);
    const auto grey = PixelHelpers::opaqueGrey(shot);
    QVERIFY2(qAbs(grey.first - 127.5) < 3 && grey.second < 3,
             qPrintable(QStringLiteral("mean %1, deviation %2").arg(grey.first).arg(grey.second)));
}

void TestCustomGraphicsPixmapItem::zoomedDrawMakesWhatItShows_data()
{
    QTest::addColumn<QPointF>("centre");
    QTest::newRow("middle") << QPointF(1200, 800);
    QTest::newRow("top left corner") << QPointF(0, 0);
    QTest::newRow("bottom right corner") << QPointF(2400, 1600);
}

void TestCustomGraphicsPixmapItem::zoomedDrawMakesWhatItShows()
{
    QFETCH(QPointF, centre);
    // Grain: every pixel differs, so a row of the reduced copy left unmade shows.
    QImage grain(2400, 1600, QImage::Format_RGB32);
    quint32 noise = 777u;
    for (int y = 0; y < grain.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grain.scanLine(y));
        for (int x = 0; x < grain.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            line[x] = qRgb(int(noise >> 24), (x + y) & 0xFF, int(noise >> 16) & 0xFF);
        }
    }
    const QPixmap picture = QPixmap::fromImage(grain);
    CropView lazy(picture, SquareAvatar);
    CropView whole(picture, SquareAvatar);
    // The other view's reduced copy is all made before it draws.
    whole.item->pyramid().level(1);
    for (CropView *crop : {&lazy, &whole}) {
        QVERIFY(QTest::qWaitForWindowExposed(&crop->view));
        // Between a half and a quarter: drawn from the copy at half the size.
        crop->view.setTransform(QTransform::fromScale(0.3, 0.3));
        crop->view.centerOn(centre);
    }
    QCOMPARE(lazy.shot(), whole.shot());
    const PicturePyramid &levels = lazy.item->pyramid();
    QVERIFY(levels.madeRows(1) > 0);
    QVERIFY(levels.madeRows(1) < levels.levelSize(1).height());

    // Back at the fit, drawn from a smaller copy, the half-size one takes no rows once the view
    // has drawn there twice: the first keeps what the draw before it reached.
    lazy.view.setTransform(QTransform::fromScale(298.0 / 1600, 298.0 / 1600));
    for (const QPointF &shown : {QPointF(0, 800), QPointF(2400, 800)}) {
        lazy.view.centerOn(shown);
        lazy.view.viewport()->repaint();
    }
    QCOMPARE(levels.madeRows(1), 0);
}

void TestCustomGraphicsPixmapItem::paintWithoutUsableView_data()
{
    QTest::addColumn<int>("viewState"); // 0 none, 1 live but showing nothing, 2 destroyed
    QTest::addColumn<bool>("hasPicture");
    QTest::addColumn<bool>("maskVisible");
    QTest::addColumn<QColor>("atPicture");     // at (10, 10), inside the item's picture
    QTest::addColumn<QColor>("besidePicture"); // at (60, 60), outside it

    QTest::newRow("no view") << 0 << true << true << kShadedRed << kShadedWhite;
    QTest::newRow("no view, shade off")
        << 0 << true << false << QColor(Qt::red) << QColor(Qt::white);
    QTest::newRow("view destroyed") << 2 << true << true << kShadedRed << kShadedWhite;
    QTest::newRow("no view, null picture") << 0 << false << true << kShadedWhite << kShadedWhite;
    QTest::newRow("live view, null picture") << 1 << false << true << kShadedWhite << kShadedWhite;
}

void TestCustomGraphicsPixmapItem::paintWithoutUsableView()
{
    QFETCH(int, viewState);
    QFETCH(bool, hasPicture);
    QFETCH(bool, maskVisible);
    QFETCH(QColor, atPicture);
    QFETCH(QColor, besidePicture);

    // An unknown type shades everything, so the shade shows wherever it is drawn.
    CustomGraphicsPixmapItem item(hasPicture ? filled(QSize(40, 40), Qt::red) : QPixmap());
    item.setAvatarType(AvatarType(9));
    item.setMaskVisible(maskVisible);
    QGraphicsView *view = viewState == 0 ? nullptr : new QGraphicsView;
    item.setGraphicsView(view);
    if (viewState == 2)
        delete view;

    PaintProbe probe(&item);
    const QImage image = probe.grab().toImage();
    QVERIFY2(near(image.pixel(10, 10), atPicture), qPrintable(QColor(image.pixel(10, 10)).name()));
    QVERIFY2(near(image.pixel(60, 60), besidePicture),
             qPrintable(QColor(image.pixel(60, 60)).name()));
    if (viewState == 1)
        delete view;
}

void TestCustomGraphicsPixmapItem::nullWidgetDrawsOnlyWithoutView()
{
    CustomGraphicsPixmapItem item(filled(QSize(40, 40), Qt::red));
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    QStyleOptionGraphicsItem option;

    // The scene's painter, handed in, draws the picture the ordinary way; no shade without a
    // widget to lay it on.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        item.paint(&painter, &option, nullptr);
    }
    QVERIFY(near(image.pixel(10, 10), Qt::red));
    QVERIFY(near(image.pixel(60, 60), Qt::white));

    // With a view the picture goes to the widget only, so without one nothing is drawn.
    QGraphicsView view;
    item.setGraphicsView(&view);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        item.paint(&painter, &option, nullptr);
    }
    QVERIFY(near(image.pixel(10, 10), Qt::white));
}

void TestCustomGraphicsPixmapItem::backdropKeepsWhatTheScreenShows_data()
{
    QTest::addColumn<bool>("backdrop");
    QTest::addColumn<bool>("hasPicture");
    QTest::newRow("corners left transparent") << false << true;
    QTest::newRow("corners on the backdrop") << true << true;
    QTest::newRow("backdrop, no picture yet") << true << false;
}

void TestCustomGraphicsPixmapItem::backdropKeepsWhatTheScreenShows()
{
    QFETCH(bool, backdrop);
    QFETCH(bool, hasPicture);

    // The ground around the view, in a colour the item never makes by itself.
    const QColor ground(0, 128, 255);
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, ground);
    window.setPalette(palette);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(10, 10, 10, 10);
    QGraphicsScene scene;
    auto *view = new QGraphicsView(&scene);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFixedSize(200, 200);
    view->setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; }"));
    layout->addWidget(view);
    auto *item = new CustomGraphicsPixmapItem;
    item->setGraphicsView(view);
    item->setMaskVisible(false);
    scene.addItem(item);
    // Red on the left, fully transparent on the right.
    QImage picture(200, 200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(0, 0, 100, 200, Qt::red);
    if (hasPicture)
        item->setPixmap(QPixmap::fromImage(picture));
    view->setSceneRect(0, 0, 200, 200);
    if (backdrop)
        item->setBackdrop(ground);
    QCOMPARE(view->viewport()->testAttribute(Qt::WA_OpaquePaintEvent), backdrop && hasPicture);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // What the screen shows, not what a grab of the view would render.
    QImage screen;
    QTRY_VERIFY((screen = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage(),
                 !screen.isNull()));
    const QPoint origin = view->mapTo(&window, QPoint(0, 0));
    const auto at = [&](int x, int y) { return QColor(screen.pixel(origin + QPoint(x, y))); };
    // The outermost corner pixel lies outside the rounded viewport: the ground shows there.
    QVERIFY2(near(at(0, 0), ground), qPrintable(at(0, 0).name()));
    QVERIFY2(near(at(199, 199), ground), qPrintable(at(199, 199).name()));
    // A corner pixel half covered by the rounding is picture and ground in between.
    if (hasPicture) {
        const QColor edge = at(1, 1);
        QVERIFY2(edge.red() > 40 && edge.blue() > 40, qPrintable(edge.name()));
        QVERIFY2(near(at(50, 100), Qt::red), qPrintable(at(50, 100).name()));
    }
    // Where the picture is transparent, the ground shows through.
    QVERIFY2(near(at(150, 100), ground), qPrintable(at(150, 100).name()));
}

QTEST_MAIN(TestCustomGraphicsPixmapItem)
#include "tst_customgraphicspixmapitem.moc"
