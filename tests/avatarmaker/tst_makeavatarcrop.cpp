// The avatar maker's crop view, previews, finished picture and picture sources, driven through
// the panel's own buttons, dialogs and views.

#include "makeavatarwidget.h"

#include "childprocess.h"
#include "hidpiprobe.h"
#include "modalanswers.h"
#include "picturebytes.h"
#include "pixelhelpers.h"
#include "testpictures.h"

#include <avatarmanager.h>
#include <coreengine.h>
#include <icongroupwidget.h>
#include <zibcamera.h>
#include <zibmessagebox.h>
#include <zibsettings.h>
#include <zibutils.h>

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "panelprobe.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

namespace {

using namespace ModalAnswers;
using namespace PanelProbe;
using PixelHelpers::checkerboard;
using PixelHelpers::opaqueGrey;
using namespace TestPictures;

const char *const kPrintUploadPath = "--print-upload-path";

// A host's catalogue that gives the open-picture dialog a filter of its own.
class FilterCatalogue : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *, const char *id, const char *, int) const override
    {
        if (qstrcmp(id, "ID_OpenImage_FilterJpgGifPng") == 0)
            return QStringLiteral("Image Files (*.jpg *.gif *.png *.psd);;All files (*)");
        return {};
    }
};

// The part of regionsPicture(@p pictureSize) that @p finished shows, read back from its
// colours: red at its left and right edges, green at its top and bottom. Accurate to a few
// picture pixels, which is enough to tell one zoom step or scroll position from another.
QRectF shownSpan(const QImage &finished, const QSize &pictureSize)
{
    const int w = finished.width();
    const int h = finished.height();
    const auto x = [&](int column) {
        return finished.pixelColor(column, h / 2).red() * pictureSize.width() / 255.0;
    };
    const auto y = [&](int row) {
        return finished.pixelColor(w / 2, row).green() * pictureSize.height() / 255.0;
    };
    return QRectF(QPointF(x(0), y(0)), QPointF(x(w - 1), y(h - 1)));
}

bool spanNear(const QRectF &actual, const QRectF &expected, double tolerance)
{
    return qAbs(actual.left() - expected.left()) <= tolerance &&
           qAbs(actual.right() - expected.right()) <= tolerance &&
           qAbs(actual.top() - expected.top()) <= tolerance &&
           qAbs(actual.bottom() - expected.bottom()) <= tolerance;
}

QString describe(const QRectF &r)
{
    return QStringLiteral("(%1, %2)-(%3, %4)")
        .arg(r.left(), 0, 'f', 1)
        .arg(r.top(), 0, 'f', 1)
        .arg(r.right(), 0, 'f', 1)
        .arg(r.bottom(), 0, 'f', 1);
}

} // namespace

class TestMakeAvatarCrop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void runsAtTheAskedRatio();
    void fitAndCrop_data();
    void fitAndCrop();
    void zoomStepsAtBothEnds_data();
    void zoomStepsAtBothEnds();
    void cropFollowsEveryScroll_data();
    void cropFollowsEveryScroll();
    void dragKeepsShadeOnWindow();
    void dragCutShortByHidingStillRefreshes();
    void emptyPictureKeepsScaleAndGivesNothing();
    void newCoverStartsUnzoomed_data();
    void newCoverStartsUnzoomed();
    void coverOfRatioTwoUsesItsOwnPixels();

    void previewShapeFollowsType_data();
    void previewShapeFollowsType();
    void previewsOfFinePatternAreEvenGrey_data();
    void previewsOfFinePatternAreEvenGrey();
    void transparentPicture();
    void startStepsPreviewCurrentAvatar();
    void liveCameraPreviewsFollowFrames();
    void livePreviewsShowTheWholeFrame_data();
    void livePreviewsShowTheWholeFrame();
    void setCoverBeforeShown();
    void hostReadsAfterClosingItsDialog_data();
    void hostReadsAfterClosingItsDialog();
    void libraryPickAcrossStepChanges();
    void squarePreviewsKeepAWidePick();
    void sharpAndTrueAtTheScreensRatio_data();
    void sharpAndTrueAtTheScreensRatio();

    void localPictureThroughDialog();
    void cancelledDialogKeepsCrop();
    void refusedFileWarnsAndKeepsState_data();
    void refusedFileWarnsAndKeepsState();
    void uprightPhotoShowsUpright();
    void uploadPathSurvivesProcess();

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_emptyLibrary;
};

void TestMakeAvatarCrop::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    QVERIFY(m_emptyLibrary.isValid());
    IconGroupWidget::setPackageDirectory(m_emptyLibrary.path());
}

void TestMakeAvatarCrop::cleanup()
{
    ZibCamera::setVirtualDevices({});
    ZibCamera::setPipelineDevices({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestMakeAvatarCrop::runsAtTheAskedRatio()
{
    QCOMPARE(HiDpiProbe::grabbedRatio(), HiDpiProbe::askedRatio());
}

void TestMakeAvatarCrop::fitAndCrop_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<double>("fit");
    QTest::addColumn<QRect>("kept");

    // The 298 × 298 view has a 296 × 298 window (1-pixel side borders); the fit covers 296 each
    // way. The crop is the view widget's rectangle, 2 view pixels wider than the window, in
    // picture pixels, starting from the middle of the picture.
    QTest::newRow("wider than tall")
        << int(SquareAvatar) << QSize(600, 400) << 296.0 / 400 << QRect(100, 0, 403, 400);
    QTest::newRow("taller than wide")
        << int(CircleAvatar) << QSize(400, 600) << 296.0 / 400 << QRect(0, 99, 400, 402);
    QTest::newRow("exactly the window")
        << int(SquareCover) << QSize(296, 296) << 1.0 << QRect(0, 0, 296, 296);
    QTest::newRow("1 x 1000") << int(SquareAvatar) << QSize(1, 1000) << 296.0
                              << QRect(0, 499, 1, 1);
    // 16:9 in the 298 × 169 view: the height decides (167 ÷ 900 > 296 ÷ 1600).
    QTest::newRow("16:9 in the wide view")
        << int(WideCover) << QSize(1600, 900) << 167.0 / 900 << QRect(0, 0, 1600, 900);
    QTest::newRow("wider than 16:9 in the wide view")
        << int(WideCover) << QSize(1000, 300) << 167.0 / 300 << QRect(234, 0, 535, 300);
}

void TestMakeAvatarCrop::fitAndCrop()
{
    QFETCH(int, type);
    QFETCH(QSize, pictureSize);
    QFETCH(double, fit);
    QFETCH(QRect, kept);

    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    const QImage picture = regionsPicture(pictureSize);
    openLocal(panel, savedPicture(m_dir, QStringLiteral("regions.png"), picture));
    QCOMPARE(centrePage(panel), int(CropPage));

    const QGraphicsView *view = cropView(panel);
    QCOMPARE(view->sceneRect(), QRectF(QPointF(0, 0), QSizeF(pictureSize)));
    QVERIFY2(qFuzzyCompare(view->transform().m11(), fit),
             qPrintable(QString::number(view->transform().m11())));
    QVERIFY(qFuzzyCompare(view->transform().m22(), fit));

    const QSize outputSize = type == WideCover ? QSize(320, 180) : QSize(300, 300);
    const QImage finished = panel.getPixmap().toImage();
    QCOMPARE(finished.size(), outputSize);
    const int difference = maxDifference(finished, expectedFinished(picture, kept, outputSize));
    QVERIFY2(difference <= 3, qPrintable(QString::number(difference)));
}

void TestMakeAvatarCrop::zoomStepsAtBothEnds_data()
{
    QTest::addColumn<int>("startValue");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("endValue");

    QTest::newRow("smaller button at 0") << 0 << "smaller" << 1 << 0;
    QTest::newRow("wheel towards at 0") << 0 << "towards" << 3 << 0;
    QTest::newRow("larger button from 0 to the end") << 0 << "larger" << 20 << 20;
    QTest::newRow("larger button past the end") << 0 << "larger" << 21 << 20;
    QTest::newRow("wheel away at 20") << 20 << "away" << 2 << 20;
    QTest::newRow("wheel towards from 20") << 20 << "towards" << 1 << 19;
    QTest::newRow("slider dragged to 20") << 0 << "slider" << 20 << 20;
}

void TestMakeAvatarCrop::zoomStepsAtBothEnds()
{
    QFETCH(int, startValue);
    QFETCH(QString, control);
    QFETCH(int, presses);
    QFETCH(int, endValue);

    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    openLocal(panel,
              savedPicture(m_dir, QStringLiteral("zoom.png"), regionsPicture(QSize(800, 592))));
    QSlider *slider = child<QSlider>(panel, "horizontalSlider");
    const double fit = 0.5; // 296 ÷ 592
    QVERIFY(qFuzzyCompare(cropView(panel)->transform().m11(), fit));
    slider->setValue(startValue);
    const QImage before = labelPicture(panel, "label_preview_large");

    QWidget *viewport = cropView(panel)->viewport();
    for (int i = 0; i < presses; ++i) {
        if (control == QLatin1String("smaller"))
            child<QPushButton>(panel, "pushButton_zoomin")->click();
        else if (control == QLatin1String("larger"))
            child<QPushButton>(panel, "pushButton_zoomout")->click();
        else if (control == QLatin1String("towards"))
            sendWheel(viewport, -120);
        else if (control == QLatin1String("away"))
            sendWheel(viewport, 120);
        else
            slider->setValue(slider->value() + 1);
    }
    QCOMPARE(slider->value(), endValue);
    const double scale = fit + 0.05 * endValue;
    QVERIFY2(qFuzzyCompare(cropView(panel)->transform().m11(), scale),
             qPrintable(QString::number(cropView(panel)->transform().m11())));
    // Each step refreshes the previews at once; none was made where the value stayed.
    const QImage after = labelPicture(panel, "label_preview_large");
    QCOMPARE(after == before, endValue == startValue);
    // The host gets what the zoomed window shows: 298 view pixels are 298 ÷ scale picture ones
    // each way around the picture's middle (400, 296), no more than the picture's 592 rows.
    const double side = 298 / scale;
    const QRectF expected(400 - side / 2, qMax(0.0, 296 - side / 2), side, qMin(592.0, side));
    const QRectF shown = shownSpan(panel.getPixmap().toImage(), QSize(800, 592));
    QVERIFY2(spanNear(shown, expected, 8),
             qPrintable(describe(shown) + QLatin1String(" instead of ") + describe(expected)));
}

void TestMakeAvatarCrop::cropFollowsEveryScroll_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("arrow keys") << "keys";
    QTest::newRow("page down") << "page";
    QTest::newRow("scroll bar") << "bar";
    QTest::newRow("centre on a point") << "centerOn";
    QTest::newRow("narrower view") << "resize";
}

void TestMakeAvatarCrop::cropFollowsEveryScroll()
{
    QFETCH(QString, how);

    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QImage picture = regionsPicture(QSize(900, 900));
    openLocal(panel, savedPicture(m_dir, QStringLiteral("scroll.png"), picture));
    // Zoomed in, so that the picture can move both ways under the window.
    child<QSlider>(panel, "horizontalSlider")->setValue(20);
    QGraphicsView *view = cropView(panel);
    const QImage before = panel.getPixmap().toImage();

    if (how == QLatin1String("keys")) {
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(view, Qt::Key_Right);
    } else if (how == QLatin1String("page")) {
        QTest::keyClick(view, Qt::Key_PageDown);
    } else if (how == QLatin1String("bar")) {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
    } else if (how == QLatin1String("centerOn")) {
        view->centerOn(700, 200);
    } else {
        view->setFixedWidth(200);
    }
    // Read at once, as a host would right after the last key, with no event in between.
    const QImage finished = panel.getPixmap().toImage();
    QVERIFY(maxDifference(finished, before) > 40);

    // The window's own picture, where the shade leaves it clear, matches what the host gets.
    const QImage shown = view->viewport()->grab().toImage();
    const QImage expected =
        finished.scaled(view->rect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRect middle = QRect(QPoint(0, 0), shown.size()).adjusted(60, 60, -60, -60);
    int worst = 0;
    for (const QPoint at : {middle.topLeft(), middle.center(), middle.bottomRight()}) {
        // The crop spans the view's 1-pixel side borders too and is squeezed into the window.
        const QRgb a = shown.pixel(at);
        const QRgb b = expected.pixel(at.x() * expected.width() / shown.width(),
                                      at.y() * expected.height() / shown.height());
        worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))});
    }
    QVERIFY2(worst <= 4, qPrintable(QString::number(worst)));
    // The previews follow once the events are through.
    const QImage preview = labelPicture(panel, "label_preview_large");
    QTRY_VERIFY(labelPicture(panel, "label_preview_large") != preview);
}

void TestMakeAvatarCrop::dragKeepsShadeOnWindow()
{
    MakeAvatarWidget panel(nullptr, CircleAvatar);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QImage white(1200, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    openLocal(panel, savedPicture(m_dir, QStringLiteral("white.png"), white));
    // What the screen holds is read back with the window grab, which the offscreen platform
    // does not scale: its pixels do not match the window's on a HiDPI screen.
    if (panel.devicePixelRatioF() != 1)
        QSKIP("the offscreen platform's window grab ignores the device pixel ratio");
    QGraphicsView *view = cropView(panel);
    QWidget *viewport = view->viewport();
    // Under a host style that fills the viewport it is opaque, and Qt may then scroll it by
    // moving its pixels instead of repainting it.
    viewport->setAttribute(Qt::WA_OpaquePaintEvent);
    const int scrollBefore = view->horizontalScrollBar()->value();
    QCoreApplication::processEvents();

    // The window of the circular avatar is the ellipse in the viewport; just outside it on the
    // upper left diagonal the picture must stay shaded, and its middle clear. The drag moves the
    // picture to the left, so a blitted viewport would bring the clear inside of the window
    // there.
    const QPointF centre = QRectF(viewport->rect()).center();
    const double rx = viewport->width() / 2.0;
    const double ry = viewport->height() / 2.0;
    const QPoint outside = (centre + QPointF(-rx * 0.7071 - 6, -ry * 0.7071 - 6)).toPoint();
    const QPoint inside = centre.toPoint();

    QPoint at = inside;
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < 6; ++i) {
        at += QPoint(-15, 0);
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(view->horizontalScrollBar()->value(), scrollBefore + 90);
    QCoreApplication::processEvents();

    // What the screen holds (the backing store), not a fresh rendering of the widget.
    const QPoint origin = viewport->mapTo(&panel, QPoint(0, 0));
    const QImage screen = panel.screen()
                              ->grabWindow(panel.winId(), origin.x(), origin.y(), viewport->width(),
                                           viewport->height())
                              .toImage();
    QCOMPARE(screen.size(), viewport->size());
    const int shaded = qGray(screen.pixel(outside));
    const int clear = qGray(screen.pixel(inside));
    QVERIFY2(clear >= 250, qPrintable(QString::number(clear)));
    QVERIFY2(shaded <= 225, qPrintable(QString::number(shaded)));
}

void TestMakeAvatarCrop::dragCutShortByHidingStillRefreshes()
{
    // A host dialog closed by a key while the user drags: the release never reaches the view.
    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    openLocal(panel,
              savedPicture(m_dir, QStringLiteral("cut.png"), regionsPicture(QSize(900, 600))));
    QWidget *viewport = cropView(panel)->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, viewport->rect().center());
    panel.hide();
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCoreApplication::processEvents();

    // Shown again, a scroll that is no drag refreshes the previews on its own.
    const QImage preview = labelPicture(panel, "label_preview_large");
    QScrollBar *bar = cropView(panel)->horizontalScrollBar();
    bar->setValue(bar->minimum());
    QTRY_VERIFY(labelPicture(panel, "label_preview_large") != preview);
}

void TestMakeAvatarCrop::emptyPictureKeepsScaleAndGivesNothing()
{
    MakeAvatarWidget panel(nullptr, WideCover);
    panel.show();
    const QGraphicsView *view = cropView(panel);
    const QTransform defaultFit = view->transform();
    QVERIFY(defaultFit.m11() > 0);

    panel.setCover(QPixmap());
    QCOMPARE(view->transform(), defaultFit);
    QVERIFY(panel.getPixmap().isNull());
    QVERIFY(labelPicture(panel, "label_preview_cover").isNull());

    QPixmap tall(640, 720);
    tall.fill(Qt::darkRed);
    panel.setCover(tall);
    QCoreApplication::processEvents();
    QPixmap cover(640, 360);
    cover.fill(Qt::darkGreen);
    panel.setCover(cover);
    const QTransform coverFit = view->transform();
    QVERIFY(coverFit != defaultFit);
    QCOMPARE(panel.getPixmap().size(), QSize(320, 180));

    // Without a picture the view falls back to the scene's own rectangle, which still spans
    // the taller cover; the fit must not use it.
    panel.setCover(QPixmap(0, 360));
    QCOMPARE(view->transform(), coverFit);
    QVERIFY(panel.getPixmap().isNull());
}

void TestMakeAvatarCrop::newCoverStartsUnzoomed_data()
{
    QTest::addColumn<bool>("throughDialog");

    QTest::newRow("local picture through the take button") << true;
    QTest::newRow("cover preset by the host") << false;
}

void TestMakeAvatarCrop::newCoverStartsUnzoomed()
{
    QFETCH(bool, throughDialog);

    // The 16:9 cover stays in its crop step when its picture is replaced, so nothing on the way
    // brings the zoom back to the start; the slider must still agree with the new fit.
    MakeAvatarWidget panel(nullptr, WideCover);
    panel.show();
    QSlider *slider = child<QSlider>(panel, "horizontalSlider");
    for (int i = 0; i < 10; ++i)
        child<QPushButton>(panel, "pushButton_zoomout")->click();
    QCOMPARE(slider->value(), 10);

    const QImage picture = regionsPicture(QSize(1000, 300));
    if (throughDialog)
        openLocal(panel, savedPicture(m_dir, QStringLiteral("cover.png"), picture));
    else
        panel.setCover(QPixmap::fromImage(picture));
    QCOMPARE(centrePage(panel), int(CropPage));
    const double fit = 167.0 / 300;
    QVERIFY(qFuzzyCompare(cropView(panel)->transform().m11(), fit));
    QCOMPARE(slider->value(), 0);

    // The next step up is one step above the fit, not a jump from the old zoom.
    child<QPushButton>(panel, "pushButton_zoomout")->click();
    QVERIFY2(qFuzzyCompare(cropView(panel)->transform().m11(), fit + 0.05),
             qPrintable(QString::number(cropView(panel)->transform().m11())));
    // What the host gets is the cover's middle at that zoom, not the whole picture: the 298 ×
    // 169 view over (500, 150) at 167 ÷ 300 + 0.05.
    const double scale = fit + 0.05;
    const QRectF expected(500 - 149 / scale, 150 - 84.5 / scale, 298 / scale, 169 / scale);
    const QImage finished = panel.getPixmap().toImage();
    QCOMPARE(finished.size(), QSize(320, 180));
    const QRectF shown = shownSpan(finished, QSize(1000, 300));
    QVERIFY2(spanNear(shown, expected, 8),
             qPrintable(describe(shown) + QLatin1String(" instead of ") + describe(expected)));
}

void TestMakeAvatarCrop::coverOfRatioTwoUsesItsOwnPixels()
{
    // A HiDPI host hands over a picture tagged with ratio 2: 1000 × 600 device pixels.
    MakeAvatarWidget panel(nullptr, WideCover);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setCover(PixelHelpers::quadrants(QSize(1000, 600), 2.0));
    QGraphicsView *view = cropView(panel);
    QCOMPARE(view->sceneRect(), QRectF(0, 0, 1000, 600));
    for (int i = 0; i < 20; ++i)
        child<QPushButton>(panel, "pushButton_zoomout")->click();
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());

    // The bottom right quadrant is yellow in the window and in what the host gets.
    QWidget *viewport = view->viewport();
    const QImage shown = viewport->grab().toImage();
    const QColor middle = shown.pixelColor(shown.rect().center());
    QVERIFY2(PixelHelpers::near(middle, QColor(Qt::yellow)), qPrintable(middle.name()));
    const QImage finished = panel.getPixmap().toImage();
    const QColor result = finished.pixelColor(finished.rect().center());
    QVERIFY2(PixelHelpers::near(result, QColor(Qt::yellow)), qPrintable(result.name()));
}

void TestMakeAvatarCrop::previewShapeFollowsType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QSize>("logical"); // of each preview, in logical pixels
    QTest::addColumn<bool>("round");    // a circle; else a rectangle with rounded corners

    const QStringList square = {QStringLiteral("label_preview_small"),
                                QStringLiteral("label_preview_large")};
    QTest::newRow("circular avatar: circles") << int(CircleAvatar) << square << QSize() << true;
    QTest::newRow("square avatar: rounded squares")
        << int(SquareAvatar) << square << QSize() << false;
    QTest::newRow("square cover: rounded squares")
        << int(SquareCover) << square << QSize() << false;
    QTest::newRow("16:9 cover: a rounded 16:9 rectangle")
        << int(WideCover) << QStringList{QStringLiteral("label_preview_cover")} << QSize(160, 90)
        << false;
}

void TestMakeAvatarCrop::previewShapeFollowsType()
{
    QFETCH(int, type);
    QFETCH(QStringList, labels);
    QFETCH(QSize, logical);
    QFETCH(bool, round);

    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    QImage red(type == WideCover ? QSize(800, 450) : QSize(600, 600), QImage::Format_RGB32);
    red.fill(Qt::red);
    openLocal(panel, savedPicture(m_dir, QStringLiteral("red.png"), red));
    QCOMPARE(centrePage(panel), int(CropPage));

    for (const QString &label : labels) {
        const QImage preview = labelPicture(panel, label.toLatin1().constData());
        const int w = preview.width();
        const int h = preview.height();
        const QString name = QStringLiteral("%1 (%2 x %3)").arg(label).arg(w).arg(h);
        QVERIFY2(w > 0 && h > 0, qPrintable(name));
        // Square previews are 40 or 80 pixels a side, the 16:9 one 160 x 90, times the ratio.
        if (logical.isValid())
            QVERIFY2(qAbs(w * logical.height() - h * logical.width()) <= w, qPrintable(name));
        else
            QVERIFY2(w == h, qPrintable(name));
        const auto alphaAt = [&](double x, double y) {
            return qAlpha(preview.pixel(qMin(int(x * w), w - 1), qMin(int(y * h), h - 1)));
        };
        const QRgb middle = preview.pixel(w / 2, h / 2);
        QVERIFY2(qAlpha(middle) == 255 && qRed(middle) == 255 && qGreen(middle) == 0,
                 qPrintable(name));
        // Each corner is cut: clear where the ground shows through.
        for (const double x : {0.0, 1.0}) {
            for (const double y : {0.0, 1.0}) {
                QVERIFY2(
                    alphaAt(x, y) == 0,
                    qPrintable(QStringLiteral("%1 at the corner %2, %3").arg(name).arg(x).arg(y)));
                // A tenth in from both edges lies outside a circle, inside rounded corners
                // (whose radius is a tenth of a square's side, and 4 pixels on the 16:9 cover).
                const double nearX = x == 0 ? 0.1 : 0.9;
                const double nearY = y == 0 ? 0.1 : 0.9;
                QVERIFY2(alphaAt(nearX, nearY) == (round ? 0 : 255),
                         qPrintable(QStringLiteral("%1 at %2, %3: %4")
                                        .arg(name)
                                        .arg(nearX)
                                        .arg(nearY)
                                        .arg(alphaAt(nearX, nearY))));
            }
        }
    }
}

void TestMakeAvatarCrop::previewsOfFinePatternAreEvenGrey_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QSize>("pictureSize");

    QTest::newRow("circle") << int(CircleAvatar) << QSize(1200, 1200);
    QTest::newRow("square") << int(SquareAvatar) << QSize(1200, 1200);
    QTest::newRow("square cover") << int(SquareCover) << QSize(1500, 1200);
    QTest::newRow("16:9 cover") << int(WideCover) << QSize(1600, 900);
}

void TestMakeAvatarCrop::previewsOfFinePatternAreEvenGrey()
{
    QFETCH(int, type);
    QFETCH(QSize, pictureSize);

    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    openLocal(panel, savedPicture(m_dir, QStringLiteral("checker.png"), checkerboard(pictureSize)));
    QCOMPARE(centrePage(panel), int(CropPage));

    const QList<const char *> labels =
        type == WideCover ? QList<const char *>{"label_preview_cover"}
                          : QList<const char *>{"label_preview_small", "label_preview_large"};
    for (const char *label : labels) {
        const QImage preview = labelPicture(panel, label);
        QVERIFY2(!preview.isNull(), label);
        const auto grey = opaqueGrey(preview);
        QVERIFY2(qAbs(grey.first - 127.5) < 6 && grey.second < 3,
                 qPrintable(QStringLiteral("%1: mean %2, stddev %3")
                                .arg(QLatin1String(label))
                                .arg(grey.first)
                                .arg(grey.second)));
    }
}

void TestMakeAvatarCrop::transparentPicture()
{
    // Left half transparent, right half opaque red.
    QImage picture(400, 400, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(200, 0, 200, 400, Qt::red);

    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    openLocal(panel, savedPicture(m_dir, QStringLiteral("half.png"), picture));

    for (const char *label : {"label_preview_small", "label_preview_large"}) {
        const QImage preview = labelPicture(panel, label);
        const int w = preview.width();
        const int h = preview.height();
        QVERIFY2(w > 0 && h > 0, label);
        // Outside the rounded corners, and where the picture is transparent.
        QCOMPARE(qAlpha(preview.pixel(w - 1, 0)), 0);
        QCOMPARE(qAlpha(preview.pixel(w - 1, h - 1)), 0);
        QCOMPARE(qAlpha(preview.pixel(w / 5, h / 2)), 0);
        const QRgb red = preview.pixel(w * 4 / 5, h / 2);
        QVERIFY2(qAlpha(red) == 255 && qRed(red) == 255 && qGreen(red) == 0, label);
    }
    const QImage finished = panel.getPixmap().toImage();
    QCOMPARE(finished.size(), QSize(300, 300));
    QCOMPARE(finished.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(finished.pixel(60, 150), qRgb(255, 255, 255));
    QCOMPARE(finished.pixel(240, 150), qRgb(255, 0, 0));
    QCOMPARE(finished.pixel(299, 299), qRgb(255, 0, 0));
}

void TestMakeAvatarCrop::startStepsPreviewCurrentAvatar()
{
    ZibEngine::CoreEngine::instance()->setCurrentUserId(4242);
    QPixmap stored(120, 120);
    stored.fill(QColor(230, 120, 20));
    AvatarManager::instance().setUserAvatar(AvatarManager::kCurrentUser, stored);
    const QColor middle(230, 120, 20);

    for (AvatarType type : {CircleAvatar, SquareAvatar, SquareCover}) {
        MakeAvatarWidget panel(nullptr, type);
        for (const char *label : {"label_preview_small", "label_preview_large"}) {
            const QImage preview = labelPicture(panel, label);
            QVERIFY2(!preview.isNull(), label);
            const QColor got = preview.pixelColor(preview.rect().center());
            QVERIFY2(qAbs(got.red() - middle.red()) <= 8 &&
                         qAbs(got.green() - middle.green()) <= 8 &&
                         qAbs(got.blue() - middle.blue()) <= 8,
                     qPrintable(got.name() + QLatin1Char(' ') + middle.name()));
        }
        QVERIFY(panel.getPixmap().isNull());
    }
    AvatarManager::instance().setUserAvatar(AvatarManager::kCurrentUser, QPixmap());
    ZibEngine::CoreEngine::instance()->setCurrentUserId(0);
}

void TestMakeAvatarCrop::liveCameraPreviewsFollowFrames()
{
    ZibCamera::setVirtualDevices({{QStringLiteral("cam"), QStringLiteral("Front")}});
    MakeAvatarWidget panel(nullptr, CircleAvatar);
    panel.show();
    child<QPushButton>(panel, "pushButton_camera")->click();
    QCOMPARE(centrePage(panel), int(CameraPage));
    const QImage avatarPreview = labelPicture(panel, "label_preview_large");
    QTRY_VERIFY(labelPicture(panel, "label_preview_large") != avatarPreview);
    const QImage firstFrame = labelPicture(panel, "label_preview_large");
    // The test camera's picture moves with every frame; the previews move with it.
    QTRY_VERIFY(labelPicture(panel, "label_preview_large") != firstFrame);
    QVERIFY(panel.getPixmap().isNull());

    // The previews show the frame being shown: the middle of the large circle is the middle of
    // the live frame (the moving parts differ from frame to frame).
    const QImage live = labelPicture(panel, "label_6");
    const QImage preview = labelPicture(panel, "label_preview_large").scaled(80, 80);
    const QImage previewMiddle = preview.copy(40, 20, 1, 1);
    const QImage liveMiddle = live.copy(150, 75, 1, 1).scaled(1, 1);
    QVERIFY2(maxDifference(previewMiddle.convertToFormat(QImage::Format_ARGB32),
                           liveMiddle.convertToFormat(QImage::Format_ARGB32)) <= 24,
             qPrintable(preview.pixelColor(40, 20).name() + ' ' + live.pixelColor(150, 75).name()));

    // The snapshot crop starts from the last frame, unzoomed: entering the crop step resets the
    // view to scale 1, where its 298 pixels (borders included) take in 298 of the frame's 300,
    // from (2, 1) as the view centres them. The host gets that part of that very frame; any
    // other frame differs where the bar and the ball are, any other part at every bar's edge.
    child<QPushButton>(panel, "pushButton_retake")->click();
    QCOMPARE(centrePage(panel), int(CropPage));
    const QImage snapshot = panel.getPixmap().toImage();
    QCOMPARE(snapshot.size(), QSize(300, 300));
    const int difference =
        maxDifference(snapshot, expectedFinished(live, QRect(2, 1, 298, 298), QSize(300, 300)));
    QVERIFY2(difference <= 3, qPrintable(QString::number(difference)));
}

void TestMakeAvatarCrop::livePreviewsShowTheWholeFrame_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("circle") << int(CircleAvatar);
    QTest::newRow("rounded square") << int(SquareAvatar);
    QTest::newRow("square cover") << int(SquareCover);
}

void TestMakeAvatarCrop::livePreviewsShowTheWholeFrame()
{
    QFETCH(int, type);
    // A still frame of the live image's size: a colour of its own along each edge, 30 pixels
    // deep, grey inside. A preview that leaves out any part of the frame, or shows more than it,
    // loses or moves a strip.
    const QColor left(255, 0, 0), right(0, 0, 255), top(0, 255, 0), bottom(255, 255, 0),
        inside(128, 128, 128);
    QImage frame(300, 300, QImage::Format_RGB32);
    frame.fill(inside);
    {
        QPainter painter(&frame);
        painter.fillRect(0, 0, 300, 30, top);
        painter.fillRect(0, 270, 300, 30, bottom);
        painter.fillRect(0, 0, 30, 300, left);
        painter.fillRect(270, 0, 30, 300, right);
    }
    const QString path = savedPicture(m_dir, QStringLiteral("edges.png"), frame);
    ZibCamera::setPipelineDevices(
        {{QStringLiteral("Still"),
          QStringLiteral("filesrc location=\"%1\" ! pngdec ! videoconvert ! imagefreeze "
                         "is-live=true")
              .arg(path)}});

    QDialog host;
    auto *panel = new MakeAvatarWidget(&host, AvatarType(type));
    (new QVBoxLayout(&host))->addWidget(panel);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    child<QPushButton>(*panel, "pushButton_camera")->click();
    QCOMPARE(centrePage(*panel), int(CameraPage));
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(*panel, "pushButton_retake")->isEnabled(), 10000);

    for (const char *label : {"label_preview_small", "label_preview_large"}) {
        const QImage preview = labelPicture(*panel, label).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!preview.isNull(), label);
        const int w = preview.width();
        const int h = preview.height();
        // Each strip takes a tenth of the preview: its middle, on each side's centre line,
        // lies inside every shape.
        const int in = qMax(1, w / 20);
        const QVector<QPair<QPoint, QColor>> expected = {{{in, h / 2}, left},
                                                         {{w - 1 - in, h / 2}, right},
                                                         {{w / 2, qMax(1, h / 20)}, top},
                                                         {{w / 2, h - 1 - qMax(1, h / 20)}, bottom},
                                                         {{w / 2, h / 2}, inside},
                                                         {{w / 4, h / 2}, inside},
                                                         {{w * 3 / 4, h / 2}, inside}};
        for (const auto &point : expected) {
            const QColor got = preview.pixelColor(point.first);
            QVERIFY2(got.alpha() == 255 && PixelHelpers::near(got, point.second, 40),
                     qPrintable(QStringLiteral("%1 %2 x %3 at (%4, %5): %6 (alpha %7), expected %8")
                                    .arg(QLatin1String(label))
                                    .arg(w)
                                    .arg(h)
                                    .arg(point.first.x())
                                    .arg(point.first.y())
                                    .arg(got.name())
                                    .arg(got.alpha())
                                    .arg(point.second.name())));
        }
    }
}

void TestMakeAvatarCrop::setCoverBeforeShown()
{
    MakeAvatarWidget panel(nullptr, WideCover);
    // The built-in default cover is nobody's choice.
    QVERIFY(panel.getPixmap().isNull());

    const QImage cover = regionsPicture(QSize(1000, 300));
    panel.setCover(QPixmap::fromImage(cover));
    // Nothing is on screen yet: the whole cover is the crop.
    QImage finished = panel.getPixmap().toImage();
    QCOMPARE(finished.size(), QSize(320, 180));
    QVERIFY(maxDifference(finished, expectedFinished(cover, cover.rect(), QSize(320, 180))) <= 3);

    // Once shown, the host gets what the window shows: the middle of the cover.
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    finished = panel.getPixmap().toImage();
    const int difference =
        maxDifference(finished, expectedFinished(cover, QRect(234, 0, 535, 300), QSize(320, 180)));
    QVERIFY2(difference <= 3, qPrintable(QString::number(difference)));
}

void TestMakeAvatarCrop::hostReadsAfterClosingItsDialog_data()
{
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QRect>("kept");
    QTest::newRow("small picture") << QSize(600, 400) << QRect(200, 0, 400, 400);
    // Six times the finished size: rendered from a reduced copy of the picture. The scroll bar
    // stops on whole view pixels, two picture pixels short of the picture's last 1800.
    QTest::newRow("large picture") << QSize(2400, 1800) << QRect(602, 0, 1798, 1800);
}

void TestMakeAvatarCrop::hostReadsAfterClosingItsDialog()
{
    QFETCH(QSize, pictureSize);
    QFETCH(QRect, kept);
    // A host closes its dialog on OK and reads afterwards, from a hidden panel.
    QDialog dialog;
    auto *panel = new MakeAvatarWidget(nullptr, SquareAvatar);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(panel);
    connect(panel, &MakeAvatarWidget::clickBtnOk, &dialog, &QDialog::accept);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage picture = regionsPicture(pictureSize);
    openLocal(*panel, savedPicture(m_dir, QStringLiteral("host.png"), picture));
    QGraphicsView *view = cropView(*panel);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());

    child<QPushButton>(*panel, "pushButton_ok")->click();
    QVERIFY(!dialog.isVisible());
    // The window last showed the right end of the picture; the host gets that, not the whole.
    const int difference =
        maxDifference(panel->getPixmap().toImage(),
                      expectedFinished(picture, kept, QSize(300, 300)));
    QVERIFY2(difference <= 3, qPrintable(QString::number(difference)));
}

void TestMakeAvatarCrop::libraryPickAcrossStepChanges()
{
    // An empty library is refused, so the step is entered with a library that holds pictures.
    QTemporaryDir covers;
    QVERIFY(QDir(covers.path()).mkdir(QStringLiteral("pack")));
    const QImage first = regionsPicture(QSize(320, 180));
    const QImage second = checkerboard(QSize(64, 64));
    const QUrl firstUrl =
        QUrl::fromLocalFile(savedPicture(covers, QStringLiteral("pack/a.png"), first));
    const QUrl secondUrl =
        QUrl::fromLocalFile(savedPicture(covers, QStringLiteral("pack/b.png"), second));
    IconGroupWidget::setPackageDirectory(covers.path());
    MakeAvatarWidget loaded(nullptr, SquareCover);
    IconGroupWidget::setPackageDirectory(m_emptyLibrary.path());
    loaded.show();
    auto *library = child<IconGroupWidget>(loaded, "pIconGroupWidget");
    QTRY_VERIFY(library->isLoaded());

    child<QPushButton>(loaded, "pushButton_CoverLibrary")->click();
    QCOMPARE(centrePage(loaded), int(LibraryPage));
    QPixmap picked;
    QUrl url;
    // Two picks in the grid: the second one counts.
    child<QAbstractButton>(loaded, "cover_0")->click();
    child<QAbstractButton>(loaded, "cover_1")->click();
    QVERIFY(loaded.getPixmapAndUrl(picked, url));
    QCOMPARE(url, secondUrl);
    QCOMPARE(picked.toImage().convertToFormat(QImage::Format_RGB32), second);
    QVERIFY(child<QPushButton>(loaded, "pushButton_ok")->isEnabled());
    // The library step has no crop to finish: the pick is read through getPixmapAndUrl only.
    QVERIFY(loaded.getPixmap().isNull());
    // The square previews show the pick: the checkerboard's even grey, not the avatar.
    const auto grey = opaqueGrey(labelPicture(loaded, "label_preview_large"));
    QVERIFY2(qAbs(grey.first - 127.5) < 8, qPrintable(QStringLiteral("mean %1").arg(grey.first)));

    // A host's grid may hand a picture tagged for a HiDPI screen; the host gets its pixels.
    QPixmap tagged = QPixmap::fromImage(first);
    tagged.setDevicePixelRatio(2.0);
    emit library->currentSelectedImageChanged(tagged, firstUrl);
    QVERIFY(loaded.getPixmapAndUrl(picked, url));
    QCOMPARE(picked.devicePixelRatio(), 1.0);
    QCOMPARE(picked.size(), QSize(320, 180));
    QCOMPARE(picked.toImage().convertToFormat(QImage::Format_RGB32), first);

    child<QPushButton>(loaded, "pushButton_back")->click();
    QVERIFY(!loaded.getPixmapAndUrl(picked, url));

    // Back in the library, before a new pick: no picture, but the last address, and no cover
    // marked in the grid that OK could not confirm.
    child<QPushButton>(loaded, "pushButton_CoverLibrary")->click();
    picked = QPixmap(1, 1);
    url = QUrl();
    QVERIFY(loaded.getPixmapAndUrl(picked, url));
    QVERIFY(picked.isNull());
    QCOMPARE(url, firstUrl);
    QVERIFY(!child<QPushButton>(loaded, "pushButton_ok")->isEnabled());
    int package = -1;
    int image = -1;
    library->getCurrentSelected(package, image);
    QCOMPARE(package, 0);
    QCOMPARE(image, -1);

    // A local picture from the cover start page ends the library answers.
    child<QPushButton>(loaded, "pushButton_back")->click();
    openLocal(loaded, savedPicture(m_dir, QStringLiteral("local.png"), first));
    QCOMPARE(centrePage(loaded), int(CropPage));
    QVERIFY(!loaded.getPixmapAndUrl(picked, url));
    // 320 × 180 fitted by its height (296 ÷ 180): the window keeps the middle 181 columns.
    const int difference = maxDifference(
        loaded.getPixmap().toImage(), expectedFinished(first, QRect(70, 0, 181, 180), {300, 300}));
    QVERIFY2(difference <= 3, qPrintable(QString::number(difference)));
}

void TestMakeAvatarCrop::squarePreviewsKeepAWidePick()
{
    QTemporaryDir covers;
    QVERIFY(QDir(covers.path()).mkdir(QStringLiteral("pack")));
    // A 640 x 360 cover whose middle 360 x 360 is red between two blue bands.
    QImage wide(640, 360, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    QPainter(&wide).fillRect(QRect(140, 0, 360, 360), Qt::red);
    const QUrl url = QUrl::fromLocalFile(savedPicture(covers, QStringLiteral("pack/w.png"), wide));
    IconGroupWidget::setPackageDirectory(covers.path());
    MakeAvatarWidget panel(nullptr, SquareCover);
    IconGroupWidget::setPackageDirectory(m_emptyLibrary.path());
    panel.show();
    auto *library = child<IconGroupWidget>(panel, "pIconGroupWidget");
    QTRY_VERIFY(library->isLoaded());
    child<QPushButton>(panel, "pushButton_CoverLibrary")->click();
    emit library->currentSelectedImageChanged(QPixmap::fromImage(wide), url);

    // Squashed into the square, the blue bands would reach the previews' left and right edges.
    for (const char *name : {"label_preview_small", "label_preview_large"}) {
        const QImage preview = labelPicture(panel, name);
        const int middle = preview.height() / 2;
        for (const int x : {1, preview.width() / 2, preview.width() - 2}) {
            const QRgb pixel = preview.pixel(x, middle);
            QVERIFY2(
                qRed(pixel) > 200 && qBlue(pixel) < 60,
                qPrintable(QStringLiteral("%1 at x %2: %3").arg(name).arg(x).arg(pixel, 8, 16)));
        }
    }
    // The host still receives the pick as delivered.
    QPixmap picked;
    QUrl pickedUrl;
    QVERIFY(panel.getPixmapAndUrl(picked, pickedUrl));
    QCOMPARE(picked.size(), QSize(640, 360));
}

void TestMakeAvatarCrop::sharpAndTrueAtTheScreensRatio_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QSize>("finishedSize");

    QTest::newRow("circle") << int(CircleAvatar) << QSize(300, 300);
    QTest::newRow("rounded square") << int(SquareAvatar) << QSize(300, 300);
    QTest::newRow("16:9 cover") << int(WideCover) << QSize(320, 180);
}

void TestMakeAvatarCrop::sharpAndTrueAtTheScreensRatio()
{
    QFETCH(int, type);
    QFETCH(QSize, finishedSize);

    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const qreal ratio = panel.devicePixelRatioF();
    QCOMPARE(ratio, HiDpiProbe::askedRatio());
    // White but for a black middle, so that the shade's edge runs over one colour.
    QImage picture(1000, 1000, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter(&picture).fillRect(350, 350, 300, 300, Qt::black);
    openLocal(panel, savedPicture(m_dir, QStringLiteral("sharp.png"), picture));

    // The previews are drawn in device pixels, not stretched up from logical ones.
    const auto deviceSize = [ratio](int w, int h) {
        return QSize(qRound(w * ratio), qRound(h * ratio));
    };
    if (type == WideCover) {
        QCOMPARE(labelPicture(panel, "label_preview_cover").size(), deviceSize(160, 90));
    } else {
        QCOMPARE(labelPicture(panel, "label_preview_small").size(), deviceSize(40, 40));
        QCOMPARE(labelPicture(panel, "label_preview_large").size(), deviceSize(80, 80));
    }

    // The window, in device pixels: the shade's edge on the window's top row goes from shaded
    // to clear through greys between them, as an antialiased edge does.
    const QImage shown = cropViewShot(panel);
    QCOMPARE(shown.devicePixelRatioF(), ratio);
    QCOMPARE(shown.size(), deviceSize(cropView(panel)->viewport()->width(),
                                      cropView(panel)->viewport()->height()));
    const int row = type == CircleAvatar ? shown.height() / 8 : 1;
    int shaded = 255;
    int clear = 0;
    for (int x = 0; x < shown.width() / 2; ++x) {
        shaded = std::min(shaded, qGray(shown.pixel(x, row)));
        clear = std::max(clear, qGray(shown.pixel(x, row)));
    }
    QVERIFY2(clear - shaded > 30, qPrintable(QStringLiteral("%1 to %2").arg(shaded).arg(clear)));
    int between = 0;
    for (int x = 0; x < shown.width() / 2; ++x) {
        const int grey = qGray(shown.pixel(x, row));
        between += grey > shaded + 4 && grey < clear - 4;
    }
    QVERIFY2(between > 0, "a hard shade edge");

    // The host gets what the window shows, at the same size as on any screen: the black middle
    // in the middle, as large as the window shows it.
    const QImage finished = panel.getPixmap().toImage();
    QCOMPARE(finished.size(), finishedSize);
    QCOMPARE(finished.devicePixelRatioF(), 1.0);
    const auto blackShare = [](const QImage &image, const QRect &area) {
        int black = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                black += qGray(image.pixel(x, y)) < 128;
        }
        return double(black) / (area.width() * area.height());
    };
    // The crop spans the view's 1-pixel side borders as well as the window.
    const double scaleX = double(shown.width()) / (shown.width() + 2 * ratio);
    const QRect finishedMiddle(finished.width() / 4, finished.height() / 4, finished.width() / 2,
                               finished.height() / 2);
    const QRect shownMiddle(qRound(shown.width() / 2 - shown.width() * scaleX / 4),
                            shown.height() / 4, qRound(shown.width() * scaleX / 2),
                            shown.height() / 2);
    const double inFinished = blackShare(finished, finishedMiddle);
    const double inWindow = blackShare(shown, shownMiddle);
    QVERIFY2(inFinished > 0.05 && qAbs(inFinished - inWindow) < 0.02,
             qPrintable(QStringLiteral("%1 against %2").arg(inFinished).arg(inWindow)));
}

void TestMakeAvatarCrop::localPictureThroughDialog()
{
    const QString path =
        savedPicture(m_dir, QStringLiteral("first.png"), regionsPicture(QSize(500, 300)));
    ZibSettings::instance()->setUploadFilesPath(path);

    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    FilterCatalogue catalogue;
    QCoreApplication::installTranslator(&catalogue);
    DialogSeen seen;
    openLocal(panel, path, &seen);
    QCoreApplication::removeTranslator(&catalogue);
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, qtTrId("ID_OpenImage"));
    QCOMPARE(seen.directory, m_dir.path());
    // The catalogue's filter as it wrote it, its patterns in both spellings.
    QCOMPARE(seen.filters,
             (QStringList{QStringLiteral("Image Files (*.jpg *.JPG *.gif *.GIF *.png *.PNG *.psd "
                                         "*.PSD)"),
                          QStringLiteral("All files (*)")}));
    QCOMPARE(centrePage(panel), int(CropPage));
    QVERIFY(child<QPushButton>(panel, "pushButton_ok")->isEnabled());
    // The take button offers another file, not another snapshot.
    QCOMPARE(child<QPushButton>(panel, "pushButton_take")->text(), QStringLiteral("Other file"));

    // A second picture from the crop step gets a fit of its own and the zoom starts again.
    child<QSlider>(panel, "horizontalSlider")->setValue(7);
    const QString other =
        savedPicture(m_dir, QStringLiteral("second.png"), regionsPicture(QSize(200, 800)));
    openLocal(panel, other);
    QCOMPARE(cropView(panel)->sceneRect(), QRectF(0, 0, 200, 800));
    QCOMPARE(child<QSlider>(panel, "horizontalSlider")->value(), 0);
    QVERIFY(qFuzzyCompare(cropView(panel)->transform().m11(), 296.0 / 200));
    QCOMPARE(ZibSettings::instance()->getUploadFilesPath(), other);
}

void TestMakeAvatarCrop::cancelledDialogKeepsCrop()
{
    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    openLocal(panel,
              savedPicture(m_dir, QStringLiteral("keep.png"), regionsPicture(QSize(900, 600))));
    child<QSlider>(panel, "horizontalSlider")->setValue(5);
    cropView(panel)->horizontalScrollBar()->setValue(40);
    const QString storedPath = ZibSettings::instance()->getUploadFilesPath();
    const QImage finished = panel.getPixmap().toImage();
    const QTransform zoom = cropView(panel)->transform();

    DialogSeen seen;
    openLocal(panel, QString(), &seen);
    QVERIFY(seen.shown);
    QCOMPARE(centrePage(panel), int(CropPage));
    QCOMPARE(child<QSlider>(panel, "horizontalSlider")->value(), 5);
    QCOMPARE(cropView(panel)->transform(), zoom);
    QCOMPARE(cropView(panel)->horizontalScrollBar()->value(), 40);
    QCOMPARE(panel.getPixmap().toImage(), finished);
    QCOMPARE(ZibSettings::instance()->getUploadFilesPath(), storedPath);
}

void TestMakeAvatarCrop::refusedFileWarnsAndKeepsState_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fromCrop");

    QTest::newRow("text named .png, from the start page") << QByteArray("not a picture") << false;
    QTest::newRow("empty file, from the crop step") << QByteArray() << true;
    QTest::newRow("header of 100000 x 100000, from the crop step")
        << PictureBytes::pngHeaderOnly(100000, 100000) << true;
}

void TestMakeAvatarCrop::refusedFileWarnsAndKeepsState()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fromCrop);

    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    QImage finishedBefore;
    if (fromCrop) {
        openLocal(panel,
                  savedPicture(m_dir, QStringLiteral("good.png"), regionsPicture(QSize(600, 400))));
        finishedBefore = panel.getPixmap().toImage();
    }
    const int pageBefore = centrePage(panel);
    const QRectF sceneBefore = cropView(panel)->sceneRect();

    const QString path = PictureBytes::savedBytes(m_dir, QStringLiteral("bad.png"), bytes);
    WarningSeen warning;
    answerWarning(&warning);
    openLocal(panel, path);

    QCOMPARE(warning.text, qtTrId("ID_InvalidImage"));
    QCOMPARE(warning.title, ZibUtils::getMessageBoxTitle(QMessageBox::Warning));
    QCOMPARE(centrePage(panel), pageBefore);
    QCOMPARE(cropView(panel)->sceneRect(), sceneBefore);
    QCOMPARE(panel.getPixmap().toImage(), finishedBefore);
    // The refused file is remembered all the same: the next dialog opens beside it.
    QCOMPARE(ZibSettings::instance()->getUploadFilesPath(), path);
}

void TestMakeAvatarCrop::uprightPhotoShowsUpright()
{
    // Stored 300 × 200 lying on its side; the camera noted "turn 90° clockwise to show".
    QImage stored(300, 200, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    QPainter(&stored).fillRect(0, 0, 150, 200, Qt::red); // left half: the top once turned
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(stored.save(&buffer, "JPEG", 95));
    const QString path = PictureBytes::savedBytes(
        m_dir, QStringLiteral("phone.jpg"), PictureBytes::withExifOrientation(buffer.data(), 6));

    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    openLocal(panel, path);
    QCOMPARE(cropView(panel)->sceneRect(), QRectF(0, 0, 200, 300));
    // Fitted by its width and centred: the window shows the middle, red above blue.
    const QImage finished = panel.getPixmap().toImage();
    const QColor top = finished.pixelColor(150, 10);
    const QColor bottom = finished.pixelColor(150, 290);
    QVERIFY2(top.red() > 200 && top.blue() < 60, qPrintable(top.name()));
    QVERIFY2(bottom.blue() > 200 && bottom.red() < 60, qPrintable(bottom.name()));
}

void TestMakeAvatarCrop::uploadPathSurvivesProcess()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path =
        savedPicture(dir, QStringLiteral("kept.png"), regionsPicture(QSize(100, 100)));
    {
        MakeAvatarWidget panel(nullptr, CircleAvatar);
        panel.show();
        openLocal(panel, path);
        QCOMPARE(centrePage(panel), int(CropPage));
    }

    const ChildProcess::Result child = ChildProcess::runSelf({QLatin1String(kPrintUploadPath)});
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(QString::fromUtf8(child.output).trimmed(), path);
}

int main(int argc, char *argv[])
{
    // The second process of uploadPathSurvivesProcess: reads the store as a new client run would.
    if (argc == 2 && qstrcmp(argv[1], kPrintUploadPath) == 0) {
        QCoreApplication app(argc, argv);
        QStandardPaths::setTestModeEnabled(true);
        std::cout << ZibSettings::instance()->getUploadFilesPath().toStdString() << std::endl;
        return 0;
    }
    QApplication app(argc, argv);
    TestMakeAvatarCrop test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_makeavatarcrop.moc"
