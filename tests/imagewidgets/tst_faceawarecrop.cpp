// Faces in the first crop, in both panels: a portrait pasted off-centre into a larger picture,
// small in a large one too, opens with the face in the window, never zoomed so close that the
// window turns blurry, unless the host turned the feature off or never turned it on; a row of
// faces opens framed together where the window holds it; a picture without a face opens
// exactly as with the feature off; a touch before the answer, or a newer picture, keeps the
// answer from moving anything; a reset returns to the framing.

#include "converlocalpagewidget.h"
#include "cropgeometry.h"
#include "facefinder.h"
#include "faceframer.h"
#include "imagepreviewlabel.h"
#include "lowresolutionhint.h"
#include "makeavatarwidget.h"
#include "panelprobe.h"
#include "pickerprobe.h"
#include "picturepyramid.h"
#include "testpictures.h"

#include <zibcamera.h>

#include <QGraphicsView>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

using TestPictures::maxDifference;

// The middle half of @p preview, clear of every preview shape's corners, differs from that of
// @p crop shrunk to its size by at most @p tolerance in any channel.
bool middleMatches(const QImage &preview, const QImage &crop, int tolerance)
{
    const QRect middle(preview.width() / 4, preview.height() / 4, preview.width() / 2,
                       preview.height() / 2);
    const QImage expected =
        crop.scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return maxDifference(preview.copy(middle), expected.copy(middle)) <= tolerance;
}

// @p finished shows @p cropped of @p picture, to within 8 levels in any channel. A crop more than
// twice as wide as the finished picture is averaged down, which smooth scaling follows only to
// within tens of levels at sharp edges: both are compared at a quarter of the size then, where
// a crop four picture pixels off still differs by 50 levels or more.
bool finishedMatches(const QImage &finished, const QImage &picture, const QRect &cropped)
{
    const QImage expected = TestPictures::expectedFinished(picture, cropped, finished.size());
    if (cropped.width() <= 2 * finished.width())
        return maxDifference(finished, expected) <= 8;
    const QSize quarter = finished.size() / 4;
    return maxDifference(
               finished.scaled(quarter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
               expected.scaled(quarter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)) <= 8;
}

// The astronaut's face in tests/data/astronaut.png, from the brows to the chin and from cheek
// to cheek, measured by eye on the picture.
const QRectF kAstronautFace(181, 85, 86, 102);

// The panels and avatar types that crop: the four of the avatar maker and the local page.
enum class Kind { Circle, Square, SquareCover, WideCover, LocalPage };

QString dataPath(const QString &relative)
{
    return QDir(qEnvironmentVariable("AVATARKIT_SOURCE_DIR")).filePath(relative);
}

QImage astronaut()
{
    static const QImage image = QImage(dataPath(QStringLiteral("tests/data/astronaut.png")))
                                    .convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        qFatal("tests/data/astronaut.png is missing");
    return image;
}

// The astronaut, @p scale times its size, at each of @p at of a neutral grey picture of @p size.
QImage pasted(const QSize &size, const QVector<QPoint> &at, double scale = 1)
{
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(QColor(128, 128, 128));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage portrait =
        scale == 1 ? astronaut()
                   : astronaut().scaled(astronaut().size() * scale, Qt::IgnoreAspectRatio,
                                        Qt::SmoothTransformation);
    for (const QPoint &point : at)
        painter.drawImage(point, portrait);
    return canvas;
}

QImage pasted(const QSize &size, const QPoint &at)
{
    return pasted(size, QVector<QPoint>{at});
}

// The astronaut's face in a portrait pasted at @p at, @p scale times its size.
QRectF faceAt(const QPoint &at, double scale = 1)
{
    return QRectF(kAstronautFace.topLeft() * scale + at, kAstronautFace.size() * scale);
}

// One shown panel of a kind, with what the tests reach of it. Without @p faces, the host never
// calls the face setter.
struct Panel
{
    explicit Panel(Kind kind, std::optional<bool> faces = true)
        : kind(kind)
    {
        if (kind == Kind::LocalPage) {
            auto *picker = new ConverLocalPageWidget(true);
            if (faces)
                picker->setFaceAwareFirstCrop(*faces);
            widget.reset(picker);
            widget->show();
            PickerProbe::clickTab(*picker, 1);
            view = PickerProbe::cropView(*picker);
        } else {
            const AvatarType type = kind == Kind::Circle        ? CircleAvatar
                                    : kind == Kind::Square      ? SquareAvatar
                                    : kind == Kind::SquareCover ? SquareCover
                                                                : WideCover;
            auto *maker = new MakeAvatarWidget(nullptr, type);
            if (faces)
                maker->setFaceAwareFirstCrop(*faces);
            widget.reset(maker);
            widget->show();
            view = PanelProbe::cropView(*maker);
        }
        if (!QTest::qWaitForWindowExposed(widget.get()))
            qFatal("the panel was not shown");
        framer = view->findChild<FaceFramer *>();
        if (!framer)
            qFatal("the crop view has no face framer");
    }

    // Puts @p picture into the crop view as the user opens a file (the local page: as the
    // host hands one in, which enters the view the same way).
    void load(const QImage &picture, const QTemporaryDir &dir)
    {
        if (kind == Kind::LocalPage) {
            static_cast<ConverLocalPageWidget *>(widget.get())
                ->setLocalPixmal(QPixmap::fromImage(picture));
            return;
        }
        static int count = 0;
        const QString path =
            TestPictures::savedPicture(dir, QStringLiteral("picture-%1.png").arg(++count), picture);
        PanelProbe::openLocal(*static_cast<MakeAvatarWidget *>(widget.get()), path);
    }

    QSlider *slider() const
    {
        return kind == Kind::LocalPage ? WidgetProbe::child<QSlider>(*widget, "zoomSlider")
                                       : WidgetProbe::child<QSlider>(*widget, "horizontalSlider");
    }

    QPixmap finished() const
    {
        if (kind == Kind::LocalPage)
            return static_cast<ConverLocalPageWidget *>(widget.get())->getPixmap();
        return static_cast<MakeAvatarWidget *>(widget.get())->getPixmap();
    }

    // The largest preview, as its label holds it.
    QImage preview() const
    {
        if (kind == Kind::LocalPage)
            return widget->findChild<ImagePreviewLabel *>()->pixmap(Qt::ReturnByValue).toImage();
        return PanelProbe::labelPicture(*static_cast<MakeAvatarWidget *>(widget.get()),
                                        kind == Kind::WideCover ? "label_preview_cover"
                                                                : "label_preview_large");
    }

    QSize finishedSize() const
    {
        return kind == Kind::WideCover ? QSize(320, 180) : QSize(300, 300);
    }

    // Where the face's middle should sit in the viewport, which is the crop window: a tenth of
    // the window's height above its middle.
    QPointF intendedPoint() const
    {
        switch (kind) {
        case Kind::WideCover:
            return QPointF(148, 83.5 - 16.7);
        case Kind::LocalPage:
            return QPointF(168.5, 168.5 - 33.7);
        default:
            return QPointF(148, 148 - 29.6);
        }
    }
    double windowWidth() const { return kind == Kind::LocalPage ? 337 : 296; }

    // The scene pixels the window shows.
    QRect shown() const
    {
        return view->mapToScene(view->viewport()->rect()).boundingRect().toRect();
    }

    Kind kind;
    std::unique_ptr<QWidget> widget;
    QGraphicsView *view = nullptr;
    FaceFramer *framer = nullptr;
};

// What the view shows and how: enough to tell any movement.
struct ViewState
{
    explicit ViewState(const QGraphicsView *view)
        : transform(view->transform())
        , scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value())
    {}
    bool operator==(const ViewState &other) const
    {
        return transform == other.transform && scroll == other.scroll;
    }
    QTransform transform;
    QPoint scroll;
};

// A 12-megapixel photo, the face in its top right corner, opened in @p panel and framed: the
// fit shows it whole, the framing a close-up of it. False when no framing came.
const QPoint kFramedFace(3200, 150);
bool openFramed(Panel &panel, const QTemporaryDir &dir, QImage *picture)
{
    QSignalSpy answered(panel.framer, &FaceFramer::answered);
    *picture = pasted(QSize(4000, 3000), {kFramedFace}, 1.4);
    panel.load(*picture, dir);
    if (!answered.wait(10000) || !answered.first().at(0).toBool())
        return false;
    QCoreApplication::processEvents();
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(std::optional<bool>)

class TestFaceAwareCrop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void faceOpensInWindow_data();
    void faceOpensInWindow();
    void resetReturnsToFraming_data();
    void resetReturnsToFraming();
    void resetAfterATurnFitsTheTurnedPicture_data();
    void resetAfterATurnFitsTheTurnedPicture();
    void faceOpensFittedAndCentredUnlessTurnedOn_data();
    void faceOpensFittedAndCentredUnlessTurnedOn();
    void noFacesInCoverPictures_data();
    void noFacesInCoverPictures();
    void noFaceOpensAsWithFeatureOff_data();
    void noFaceOpensAsWithFeatureOff();
    void touchBeforeAnswerMovesNothing_data();
    void touchBeforeAnswerMovesNothing();
    void newerPictureDropsEarlierSearch();
    void cameraSnapshotOpensWithFaceInWindow();
    void withoutDetectorSetterOnlySaysSoOnce();
    void cleanup();

private:
    QTemporaryDir m_dir;
};

void TestFaceAwareCrop::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestFaceAwareCrop::init()
{
    const bool withoutDetectorTest =
        qstrcmp(QTest::currentTestFunction(), "withoutDetectorSetterOnlySaysSoOnce") == 0;
    if (FaceFinder::isAvailable() == withoutDetectorTest)
        QSKIP(withoutDetectorTest ? "built with a face detector" : "built without a face detector");
}

void TestFaceAwareCrop::cleanup()
{
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestFaceAwareCrop::faceOpensInWindow_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QVector<QPoint>>("at"); // where each copy of the portrait goes
    QTest::addColumn<double>("scale");       // of the portrait
    QTest::addColumn<bool>("together");      // all faces framed, not just one of them
    QTest::addColumn<bool>("sharpLimit");    // one zoom step closer would be blurry

    const struct
    {
        const char *name;
        Kind kind;
    } kinds[] = {{"circle avatar", Kind::Circle},
                 {"square avatar", Kind::Square},
                 {"square cover", Kind::SquareCover},
                 {"16:9 cover", Kind::WideCover},
                 {"local page", Kind::LocalPage}};
    using Points = QVector<QPoint>;
    const struct
    {
        const char *name;
        QSize canvas;
        Points at;
        double scale;
    } placements[] = {{"left", QSize(1400, 900), {QPoint(60, 200)}, 1},
                      {"right", QSize(1400, 900), {QPoint(830, 200)}, 1},
                      {"top", QSize(1000, 1400), {QPoint(240, 0)}, 1},
                      {"16:9", QSize(1920, 1080), {QPoint(200, 300)}, 1},
                      {"9:16", QSize(1080, 1920), {QPoint(300, 200)}, 1},
                      // A trip photo: the face 172 pixels wide, 3.4 % of the long side.
                      {"5000 x 4000, face 3.4 %", QSize(5000, 4000), {QPoint(3400, 900)}, 2},
                      // 115 pixels, 4.8 %.
                      {"2400 x 1000, face 4.8 %", QSize(2400, 1000), {QPoint(150, 200)}, 1.34},
                      // 100 pixels, 2.5 %, the smallest share the search is for.
                      {"4000 x 3000, face 2.5 %", QSize(4000, 3000), {QPoint(600, 2200)}, 1.163},
                      {"the portrait alone", QSize(512, 512), {QPoint(0, 0)}, 1},
                      {"three side by side",
                       QSize(1920, 1080),
                       {QPoint(100, 300), QPoint(704, 300), QPoint(1308, 300)},
                       1}};
    for (const auto &kind : kinds) {
        for (const auto &placement : placements) {
            // The row, 1294 pixels wide, fits only the 16:9 window at its fit (296 / 1920
            // against 0.9 * 296 / 1294); the square windows, fitted to 1080 rows, frame one.
            const bool together = placement.at.size() > 1 && kind.kind == Kind::WideCover;
            // Only the portrait alone has fewer pixels than the face asks to be zoomed to; the
            // 16:9 window sizes the face by its height and stops short of that.
            const bool sharpLimit =
                placement.canvas == QSize(512, 512) && kind.kind != Kind::WideCover;
            QTest::addRow("%s, %s", kind.name, placement.name)
                << kind.kind << placement.canvas << placement.at << placement.scale << together
                << sharpLimit;
        }
    }
}

void TestFaceAwareCrop::faceOpensInWindow()
{
    QFETCH(Kind, kind);
    QFETCH(QSize, canvas);
    QFETCH(QVector<QPoint>, at);
    QFETCH(double, scale);
    QFETCH(bool, together);
    QFETCH(bool, sharpLimit);

    Panel panel(kind);
    QSignalSpy answered(panel.framer, &FaceFramer::answered);
    const QImage picture = pasted(canvas, at, scale);
    panel.load(picture, m_dir);
    const QTransform fitted = panel.view->transform();
    QVERIFY(answered.wait(10000));
    QCOMPARE(answered.first().at(0).toBool(), true);

    // Zoomed in from the fit, and the face's middle (the group's, for a group framed together)
    // near the intended point: of several faces framed apart, the one nearest it.
    QVERIFY(panel.view->transform().m11() > fitted.m11());
    QVector<QRectF> framed;
    for (const QPoint &point : at)
        framed.append(faceAt(point, scale));
    if (together) {
        QRectF group;
        for (const QRectF &face : framed)
            group = group.united(face);
        framed = {group};
    }
    const auto inView = [&](const QRectF &face) {
        return panel.view->mapFromScene(face.center()) + QPointF(0.5, 0.5);
    };
    const QRectF nearest =
        *std::min_element(framed.begin(), framed.end(), [&](const QRectF &a, const QRectF &b) {
            return QLineF(inView(a), panel.intendedPoint()).length() <
                   QLineF(inView(b), panel.intendedPoint()).length();
        });
    const QPointF face = inView(nearest);
    const QPointF offset = face - panel.intendedPoint();
    QVERIFY2(qAbs(offset.x()) <= 0.1 * panel.windowWidth() &&
                 qAbs(offset.y()) <= 0.1 * panel.windowWidth(),
             qPrintable(QStringLiteral("face at (%1, %2), wanted (%3, %4)")
                            .arg(face.x())
                            .arg(face.y())
                            .arg(panel.intendedPoint().x())
                            .arg(panel.intendedPoint().y())));
    // The whole face, or group, in the window, and nothing outside the picture.
    QVERIFY2(QRectF(panel.shown()).contains(nearest),
             qPrintable(QStringLiteral("shown %1, %2 %3 x %4")
                            .arg(panel.shown().x())
                            .arg(panel.shown().y())
                            .arg(panel.shown().width())
                            .arg(panel.shown().height())));
    QVERIFY(QRect(QPoint(0, 0), canvas).contains(panel.shown()));
    // Sharp: no blur warning over the framed window; at the limit, the closest step short of
    // it, which one step more would cross.
    const LowResolutionHint *hint = LowResolutionHint::of(panel.view);
    QVERIFY(hint);
    QVERIFY(!hint->isVisible());
    // The host's picture follows: the part of the picture the view shows now.
    const QRect cropped = CropGeometry::visibleSceneRect(panel.view);
    QTRY_VERIFY_WITH_TIMEOUT(finishedMatches(panel.finished().toImage(), picture, cropped), 1000);
    // So do the previews; at five times smaller than the crop of a large photo, smooth scaling
    // and the previews' averaging part by up to 30 levels at sharp edges, a wrong crop by 100.
    QTRY_VERIFY_WITH_TIMEOUT(middleMatches(panel.preview(), picture.copy(cropped), 32), 1000);
    if (sharpLimit) {
        panel.slider()->setValue(panel.slider()->value() + 1);
        QVERIFY(hint->isVisible());
    }
}

void TestFaceAwareCrop::resetReturnsToFraming_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("doubleClick"); // else the 0 key

    const struct
    {
        const char *name;
        Kind kind;
    } kinds[] = {{"square avatar", Kind::Square},
                 {"16:9 cover", Kind::WideCover},
                 {"local page", Kind::LocalPage}};
    for (const auto &kind : kinds) {
        QTest::addRow("%s, key 0", kind.name) << kind.kind << false;
        QTest::addRow("%s, double-click", kind.name) << kind.kind << true;
    }
}

void TestFaceAwareCrop::resetReturnsToFraming()
{
    QFETCH(Kind, kind);
    QFETCH(bool, doubleClick);

    Panel panel(kind);
    QImage picture;
    QVERIFY(openFramed(panel, m_dir, &picture));
    const QPoint at = kFramedFace;
    const ViewState framed(panel.view);
    const int framedSteps = panel.slider()->value();
    const QRect framedWindow = panel.shown();
    QVERIFY(framedWindow.contains(faceAt(at, 1.4).toAlignedRect()));

    // The user moves away: zooms in and drags.
    QWidget *viewport = panel.view->viewport();
    panel.slider()->setValue(framedSteps + 5);
    QPoint from = viewport->rect().center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    const QPoint to = from + QPoint(60, 40);
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    QVERIFY(!(ViewState(panel.view) == framed));

    // Twice: the second reset, from the framing, stays there.
    for (int reset = 0; reset < 2; ++reset) {
        if (doubleClick) {
            const QPoint middle = viewport->rect().center();
            QCOMPARE(panel.widget->childAt(viewport->mapTo(panel.widget.get(), middle)), viewport);
            QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, middle);
        } else {
            panel.view->setFocus();
            QTest::keyClick(panel.view, Qt::Key_0);
        }
        QCoreApplication::processEvents();
        QVERIFY2(ViewState(panel.view) == framed, qPrintable(QString::number(reset)));
        QCOMPARE(panel.slider()->value(), framedSteps);
        // The host's picture is the framed window's.
        QTRY_VERIFY_WITH_TIMEOUT(
            maxDifference(panel.finished().toImage(),
                          TestPictures::expectedFinished(picture,
                                                         CropGeometry::visibleSceneRect(panel.view),
                                                         panel.finishedSize())) <= 8,
            1000);
    }
}

void TestFaceAwareCrop::resetAfterATurnFitsTheTurnedPicture_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("square avatar") << Kind::Square;
    QTest::newRow("16:9 cover") << Kind::WideCover;
    QTest::newRow("local page") << Kind::LocalPage;
}

void TestFaceAwareCrop::resetAfterATurnFitsTheTurnedPicture()
{
    QFETCH(Kind, kind);

    Panel panel(kind);
    QImage picture;
    QVERIFY(openFramed(panel, m_dir, &picture));
    QVERIFY(panel.slider()->value() > panel.slider()->minimum());

    // The framing was made for the picture as it was: after a turn, a reset keeps the turn and
    // fits the turned picture, centred.
    panel.view->setFocus();
    QTest::keyClick(panel.view, Qt::Key_R);
    QTest::keyClick(panel.view, Qt::Key_0);
    QCoreApplication::processEvents();
    QCOMPARE(panel.slider()->value(), panel.slider()->minimum());
    QVERIFY(qFuzzyIsNull(panel.view->transform().m11()));
    // Centred to the view pixel the scroll bars can reach.
    const double viewPixel = 1.0 / qAbs(panel.view->transform().m12());
    const QPointF centre = QRectF(panel.shown()).center();
    QVERIFY2(qAbs(centre.x() - 2000) <= 1.5 * viewPixel && qAbs(centre.y() - 1500) <= 1.5 * viewPixel,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
}

void TestFaceAwareCrop::faceOpensFittedAndCentredUnlessTurnedOn_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<std::optional<bool>>("faces"); // empty: the host never calls the setter
    QTest::addColumn<double>("fittedScale");        // of the 1400 x 900 picture

    const struct
    {
        const char *name;
        Kind kind;
        double fittedScale;
    } kinds[] = {{"square avatar", Kind::Square, 296.0 / 900},
                 {"16:9 cover", Kind::WideCover, 296.0 / 1400},
                 {"local page", Kind::LocalPage, 337.0 / 900}};
    for (const auto &kind : kinds) {
        QTest::addRow("%s, never set", kind.name)
            << kind.kind << std::optional<bool>() << kind.fittedScale;
        QTest::addRow("%s, turned off", kind.name)
            << kind.kind << std::optional<bool>(false) << kind.fittedScale;
    }
}

void TestFaceAwareCrop::faceOpensFittedAndCentredUnlessTurnedOn()
{
    QFETCH(Kind, kind);
    QFETCH(std::optional<bool>, faces);
    QFETCH(double, fittedScale);

    Panel panel(kind, faces);
    // A panel turned on, loaded afterwards: searches take turns on one thread, so once its
    // answer is in, any search the first panel began has answered too.
    Panel later(kind);
    QSignalSpy answered(later.framer, &FaceFramer::answered);
    const QImage picture = pasted(QSize(1400, 900), QPoint(60, 200));
    panel.load(picture, m_dir);
    later.load(picture, m_dir);
    QVERIFY(answered.wait(10000));
    QCOMPARE(answered.first().at(0).toBool(), true);
    QCoreApplication::processEvents();

    // Fitted: at the slider's start, at the scale that fits the window, the middle of the
    // picture in the middle of the window to within two view pixels.
    QCOMPARE(panel.slider()->value(), panel.slider()->minimum());
    QVERIFY2(qAbs(panel.view->transform().m11() - fittedScale) < 1e-6,
             qPrintable(QString::number(panel.view->transform().m11())));
    const QPointF middle =
        panel.view->mapToScene(QRectF(panel.view->viewport()->rect()).center().toPoint());
    const double near = 2 / fittedScale;
    QVERIFY2(qAbs(middle.x() - 700) <= near && qAbs(middle.y() - 450) <= near,
             qPrintable(QStringLiteral("(%1, %2)").arg(middle.x()).arg(middle.y())));
}

void TestFaceAwareCrop::noFacesInCoverPictures_data()
{
    // The sample landscapes and the rest of the cover library: patterns, skies and waves that
    // the search, at its finest, must not take for people.
    QTest::addColumn<QString>("path");
    const QDir covers(dataPath(QStringLiteral("demo/covers")));
    const QStringList folders = covers.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY(folders.contains(QStringLiteral("landscapes")));
    for (const QString &folder : folders) {
        const QDir pictures(covers.filePath(folder));
        for (const QString &name : pictures.entryList({QStringLiteral("*.png")}, QDir::Files))
            QTest::newRow(qPrintable(folder + QLatin1Char('/') + name)) << pictures.filePath(name);
    }
}

void TestFaceAwareCrop::noFacesInCoverPictures()
{
    QFETCH(QString, path);
    const QImage picture(path);
    QVERIFY(!picture.isNull());
    const QVector<QRectF> faces =
        FaceFinder::find(FaceFinder::reducedCopy(PicturePyramid(picture)));
    QVERIFY2(faces.isEmpty(), qPrintable(QStringLiteral("%1 faces, the first at %2, %3")
                                             .arg(faces.size())
                                             .arg(faces.value(0).x())
                                             .arg(faces.value(0).y())));
}

void TestFaceAwareCrop::noFaceOpensAsWithFeatureOff_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("square avatar") << Kind::Square;
    QTest::newRow("16:9 cover") << Kind::WideCover;
    QTest::newRow("local page") << Kind::LocalPage;
}

void TestFaceAwareCrop::noFaceOpensAsWithFeatureOff()
{
    QFETCH(Kind, kind);
    const QImage landscape(dataPath(QStringLiteral("demo/covers/landscapes/meadow.png")));
    QVERIFY(!landscape.isNull());

    Panel off(kind, false);
    off.load(landscape, m_dir);
    QCoreApplication::processEvents();
    const QImage offShot = off.view->viewport()->grab().toImage();
    const ViewState offState(off.view);
    const QImage offFinished = off.finished().toImage();
    off.widget.reset();

    Panel on(kind);
    QSignalSpy answered(on.framer, &FaceFramer::answered);
    on.load(landscape, m_dir);
    QVERIFY(answered.wait(10000));
    QCOMPARE(answered.first().at(0).toBool(), false);
    QCoreApplication::processEvents();
    QVERIFY(ViewState(on.view) == offState);
    QCOMPARE(on.view->viewport()->grab().toImage(), offShot);
    QCOMPARE(on.finished().toImage(), offFinished);
}

void TestFaceAwareCrop::touchBeforeAnswerMovesNothing_data()
{
    QTest::addColumn<QString>("touch");
    QTest::newRow("drag") << "drag";
    // At the fit, the wheel and the key change nothing: only the view sees them.
    QTest::newRow("wheel towards the user") << "wheel down";
    QTest::newRow("key 0") << "key 0";
    QTest::newRow("press without moving") << "press";
    QTest::newRow("zoom button") << "zoom button";
    // A turn turns the picture the search was looking at.
    QTest::newRow("key R") << "key R";
    QTest::newRow("turn button") << "turn button";
}

void TestFaceAwareCrop::touchBeforeAnswerMovesNothing()
{
    QFETCH(QString, touch);
    Panel panel(Kind::Square);
    QSignalSpy answered(panel.framer, &FaceFramer::answered);
    panel.load(pasted(QSize(1400, 900), QPoint(60, 200)), m_dir);
    QWidget *viewport = panel.view->viewport();

    // Before the event loop runs again, so before any answer can come.
    if (touch == QLatin1String("drag")) {
        QPoint at = viewport->rect().center();
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
        at += QPoint(40, 0);
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    } else if (touch == QLatin1String("wheel down")) {
        PanelProbe::sendWheel(viewport, -120);
    } else if (touch == QLatin1String("key 0")) {
        panel.view->setFocus();
        QTest::keyClick(panel.view, Qt::Key_0);
    } else if (touch == QLatin1String("press")) {
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, viewport->rect().center());
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, viewport->rect().center());
    } else if (touch == QLatin1String("key R")) {
        panel.view->setFocus();
        QTest::keyClick(panel.view, Qt::Key_R);
    } else if (touch == QLatin1String("turn button")) {
        panel.view->findChild<QAbstractButton *>(QStringLiteral("turnButton"))->click();
    } else {
        WidgetProbe::child<QPushButton>(*panel.widget, "pushButton_zoomout")->click();
    }
    const ViewState touched(panel.view);
    const int sliderTouched = panel.slider()->value();
    QVERIFY(answered.wait(10000));
    QCOMPARE(answered.first().at(0).toBool(), false);
    QCoreApplication::processEvents();
    QVERIFY(ViewState(panel.view) == touched);
    QCOMPARE(panel.slider()->value(), sliderTouched);
}

void TestFaceAwareCrop::newerPictureDropsEarlierSearch()
{
    Panel panel(Kind::LocalPage);
    QSignalSpy answered(panel.framer, &FaceFramer::answered);
    const QPoint left(60, 200);
    const QPoint right(830, 200);
    panel.load(pasted(QSize(1400, 900), left), m_dir);
    // The first search starts and runs on its thread while the second picture comes.
    QCoreApplication::sendPostedEvents(panel.framer);
    QVERIFY(panel.framer->isSearching());
    panel.load(pasted(QSize(1400, 900), right), m_dir);

    QVERIFY(answered.wait(10000));
    QCOMPARE(answered.count(), 1);
    QCOMPARE(answered.first().at(0).toBool(), true);
    const QPointF face = panel.view->mapFromScene(kAstronautFace.translated(right).center());
    QVERIFY2(qAbs(face.x() - panel.intendedPoint().x()) <= 0.1 * panel.windowWidth(),
             qPrintable(QString::number(face.x())));
    // The first search ended by now too; its answer is heard nowhere.
    QVERIFY(!answered.wait(500));
}

void TestFaceAwareCrop::cameraSnapshotOpensWithFaceInWindow()
{
    ZibCamera::setVirtualDevices({{QStringLiteral("cam-a"), QStringLiteral("Front")}});
    Panel panel(Kind::Square);
    auto &maker = *static_cast<MakeAvatarWidget *>(panel.widget.get());
    QSignalSpy answered(panel.framer, &FaceFramer::answered);
    WidgetProbe::child<QPushButton>(maker, "pushButton_camera")->click();
    // A frame with the face off to the right, taken at once: no frame of the camera comes
    // between.
    const QPoint at(600, 20);
    QVERIFY(QMetaObject::invokeMethod(&maker, "onCameraImage",
                                      Q_ARG(QImage, pasted(QSize(960, 540), at))));
    WidgetProbe::child<QPushButton>(maker, "pushButton_retake")->click();
    QCOMPARE(PanelProbe::centrePage(maker), int(PanelProbe::CropPage));

    QVERIFY(answered.wait(10000));
    QCOMPARE(answered.last().at(0).toBool(), true);
    const QPointF face =
        panel.view->mapFromScene(kAstronautFace.translated(at).center()) + QPointF(0.5, 0.5);
    const QPointF offset = face - panel.intendedPoint();
    QVERIFY2(qAbs(offset.x()) <= 29.6 && qAbs(offset.y()) <= 29.6,
             qPrintable(QStringLiteral("face at (%1, %2)").arg(face.x()).arg(face.y())));
    panel.widget.reset();
    ZibCamera::setVirtualDevices({});
}

namespace {

int g_noDetectorLines = 0;

void countNoDetectorLines(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtInfoMsg && message.contains(QLatin1String("no face detector")))
        ++g_noDetectorLines;
}

} // namespace

void TestFaceAwareCrop::withoutDetectorSetterOnlySaysSoOnce()
{
    // Two panels turned on, one line in the log: the first attempt's.
    const QtMessageHandler previous = qInstallMessageHandler(countNoDetectorLines);
    Panel panel(Kind::Square);
    Panel picker(Kind::LocalPage);
    qInstallMessageHandler(previous);
    QCOMPARE(g_noDetectorLines, 1);
    QVERIFY(!panel.framer->isEnabled());
    QVERIFY(!picker.framer->isEnabled());

    panel.load(pasted(QSize(1400, 900), QPoint(60, 200)), m_dir);
    const ViewState fitted(panel.view);
    QVERIFY(!panel.framer->isSearching());
    QCoreApplication::processEvents();
    QVERIFY(ViewState(panel.view) == fitted);
}

QTEST_MAIN(TestFaceAwareCrop)
#include "tst_faceawarecrop.moc"
