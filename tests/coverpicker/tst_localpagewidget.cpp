// The cover picker's local upload page, driven through the panel: the fit, the zoom, the crop
// following every way the view moves, and the pictures opened through the file dialog.

#include "converlocalpagewidget.h"

#include "hidpiprobe.h"
#include "modalanswers.h"
#include "pickerprobe.h"
#include "pixelhelpers.h"
#include "testpictures.h"

#include <cropgeometry.h>
#include <icongroupwidget.h>
#include <imagepreviewlabel.h>
#include <zibsettings.h>

#include <QGraphicsView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

namespace {

using namespace ModalAnswers;
using namespace PickerProbe;
using namespace TestPictures;
using PixelHelpers::near;

QSlider *slider(const QWidget &panel)
{
    return child<QSlider>(panel, "zoomSlider");
}

QImage previewPicture(const QWidget &panel)
{
    return panel.findChild<ImagePreviewLabel *>()->pixmap(Qt::ReturnByValue).toImage();
}

QImage expectedFinished(const QImage &picture, const QRect &kept)
{
    return TestPictures::expectedFinished(picture, kept, QSize(300, 300));
}

// The middle of a picture, where neither window shape shades it, reduced to a few cells:
// enough to see any shift of the crop, and free of the resampling noise of single pixels.
QImage middleCells(const QImage &picture)
{
    const QRect middle(picture.width() * 3 / 10, picture.height() * 3 / 10,
                       picture.width() * 4 / 10, picture.height() * 4 / 10);
    return picture.copy(middle)
        .convertToFormat(QImage::Format_RGB32)
        .scaled(4, 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// White inside @p window, its outermost picture pixels black and everything outside it red:
// a crop of exactly that rectangle, however much it is reduced, has a dark trace and no red
// along each of its edges, and one a single picture pixel off on any side has not.
QImage framedPicture(const QSize &size, const QRect &window)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    painter.fillRect(window, Qt::black);
    painter.fillRect(window.adjusted(1, 1, -1, -1), Qt::white);
    return image;
}

// What is wrong along the edges of a finished crop of a framedPicture(); empty if nothing.
QString croppedEdgeFault(const QImage &finished)
{
    const QImage image = finished.convertToFormat(QImage::Format_RGB32);
    const int last = image.width() - 1;
    const struct
    {
        const char *name;
        QPoint first;
        QPoint step;
    } edges[] = {{"left", QPoint(0, 0), QPoint(0, 1)},
                 {"right", QPoint(last, 0), QPoint(0, 1)},
                 {"top", QPoint(0, 0), QPoint(1, 0)},
                 {"bottom", QPoint(0, image.height() - 1), QPoint(1, 0)}};
    for (const auto &edge : edges) {
        // The middle half of the edge, clear of the corners where two edges meet.
        double grey = 0;
        double redExcess = 0;
        const int n = image.height() / 2;
        for (int i = 0; i < n; ++i) {
            const QRgb pixel = image.pixel(edge.first + edge.step * (image.height() / 4 + i));
            grey += qGray(pixel);
            redExcess += qRed(pixel) - qGreen(pixel);
        }
        grey /= n;
        redExcess /= n;
        if (grey > 248 || redExcess > 6) {
            return QStringLiteral("%1 edge: grey %2, red excess %3")
                .arg(QLatin1String(edge.name))
                .arg(grey)
                .arg(redExcess);
        }
    }
    return QString();
}

// A hand drag on @p viewport by @p offset, in steps, with the left button.
void drag(QWidget *viewport, const QPoint &offset)
{
    QPoint at = viewport->rect().center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 1; i <= 5; ++i) {
        const QPoint next = viewport->rect().center() + offset * i / 5;
        QMouseEvent move(QEvent::MouseMove, next, viewport->mapToGlobal(next), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        at = next;
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

class TestLocalPageWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void runsAtTheAskedRatio();

    void pressOpensDialogOnlyWhileEmpty_data();
    void pressOpensDialogOnlyWhileEmpty();
    void zoomStepsOnceAndStopsAtEnds_data();
    void zoomStepsOnceAndStopsAtEnds();
    void fitsPictureToWindow_data();
    void fitsPictureToWindow();
    void loadedOffScreenCropsWhatTheWindowWillShow_data();
    void loadedOffScreenCropsWhatTheWindowWillShow();
    void cropIsWhatTheWindowShows_data();
    void cropIsWhatTheWindowShows();
    void hiddenRightAfterScrollGivesWhatWasShown();
    void dragKeepsShadeOnWindow();
    void emptyPageInvitesToUpload_data();
    void emptyPageInvitesToUpload();
    void zoomKeepsWhereTheUserMovedThePicture_data();
    void zoomKeepsWhereTheUserMovedThePicture();
    void onlyLeftReleaseRefreshesPreview_data();
    void onlyLeftReleaseRefreshesPreview();

    void hintIsTheCataloguesText();
    void pictureOpenedThroughDialog();
    void cancelledDialogChangesNothing();
    void unreadableFileWarnsAndKeepsPage_data();
    void unreadableFileWarnsAndKeepsPage();

private:
    QTemporaryDir m_dir;
};

void TestLocalPageWidget::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // Nothing to load in the featured grid.
    IconGroupWidget::setPackageDirectory(m_dir.filePath(QStringLiteral("no-covers")));
}

void TestLocalPageWidget::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestLocalPageWidget::runsAtTheAskedRatio()
{
    QCOMPARE(HiDpiProbe::grabbedRatio(), HiDpiProbe::askedRatio());
}

void TestLocalPageWidget::pressOpensDialogOnlyWhileEmpty_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("opens");

    QTest::newRow("constructed, left button") << "constructed" << int(Qt::LeftButton) << true;
    QTest::newRow("constructed, right button") << "constructed" << int(Qt::RightButton) << true;
    QTest::newRow("empty, middle button") << "empty" << int(Qt::MiddleButton) << true;
    QTest::newRow("loaded, left button") << "loaded" << int(Qt::LeftButton) << false;
    QTest::newRow("loaded, right button") << "loaded" << int(Qt::RightButton) << false;
}

void TestLocalPageWidget::pressOpensDialogOnlyWhileEmpty()
{
    QFETCH(QString, state);
    QFETCH(int, button);
    QFETCH(bool, opens);

    ConverLocalPageWidget panel(false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    if (state == QLatin1String("empty"))
        panel.setDefImage();
    else if (state == QLatin1String("loaded"))
        panel.setLocalPixmal(QPixmap::fromImage(regionsPicture(QSize(900, 600))));

    QGraphicsView *view = cropView(panel);
    QWidget *viewport = view->viewport();
    DialogSeen seen;
    QPointer<QTimer> answerer = answerFileDialog(QString(), &seen);
    const QPoint centre = viewport->rect().center();
    QTest::mousePress(viewport, Qt::MouseButton(button), Qt::NoModifier, centre);
    delete answerer;
    QCOMPARE(seen.shown, opens);
    QVERIFY(!QApplication::activeModalWidget());

    if (state == QLatin1String("loaded")) {
        // The press began a hand drag, for the left button only.
        QScrollBar *bar = view->horizontalScrollBar();
        const int before = bar->value();
        const QPoint next = centre + QPoint(-40, 0);
        QMouseEvent move(QEvent::MouseMove, next, viewport->mapToGlobal(next), Qt::NoButton,
                         Qt::MouseButton(button), Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QCOMPARE(bar->value(), button == Qt::LeftButton ? before + 40 : before);
        QTest::mouseRelease(viewport, Qt::MouseButton(button), Qt::NoModifier, next);
    }
}

void TestLocalPageWidget::zoomStepsOnceAndStopsAtEnds_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("startValue");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QPoint>("wheelDelta");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("endValue");

    const QPoint none;
    QTest::newRow("minus at 0") << true << 0 << "minus" << none << 1 << 0;
    QTest::newRow("wheel down at 0") << true << 0 << "wheel" << QPoint(0, -120) << 3 << 0;
    QTest::newRow("wheel up from 0") << true << 0 << "wheel" << QPoint(0, 120) << 3 << 3;
    QTest::newRow("a large wheel delta is one step")
        << true << 0 << "wheel" << QPoint(0, 1200) << 1 << 1;
    QTest::newRow("a horizontal wheel steps down")
        << true << 5 << "wheel" << QPoint(120, 0) << 1 << 4;
    // The start and end of a touchpad gesture come as wheel events that turn nothing.
    QTest::newRow("a wheel event without rotation")
        << true << 5 << "wheel" << QPoint(0, 0) << 2 << 5;
    QTest::newRow("plus up to the end") << true << 97 << "plus" << none << 3 << 99;
    QTest::newRow("wheel up at 99") << true << 99 << "wheel" << QPoint(0, 120) << 2 << 99;
    // Near the end a step changes the crop by less than a picture pixel; three do more.
    QTest::newRow("wheel down from 99") << true << 99 << "wheel" << QPoint(0, -120) << 3 << 96;
    QTest::newRow("minus from 99") << true << 99 << "minus" << none << 2 << 97;
    QTest::newRow("wheel on the empty page") << false << 0 << "wheel" << QPoint(0, 120) << 2 << 0;
}

void TestLocalPageWidget::zoomStepsOnceAndStopsAtEnds()
{
    QFETCH(bool, loaded);
    QFETCH(int, startValue);
    QFETCH(QString, control);
    QFETCH(QPoint, wheelDelta);
    QFETCH(int, presses);
    QFETCH(int, endValue);

    ConverLocalPageWidget panel(false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setDefImage();
    // 337 ÷ 674: the picture's height spans the window at half its size.
    const double fit = loaded ? 0.5 : 1.0;
    if (loaded)
        panel.setLocalPixmal(QPixmap::fromImage(regionsPicture(QSize(900, 674))));
    QGraphicsView *view = cropView(panel);
    QVERIFY(qFuzzyCompare(view->transform().m11(), fit));
    QCOMPARE(slider(panel)->maximum(), 99);
    slider(panel)->setValue(startValue);
    const QImage before = previewPicture(panel);

    for (int i = 0; i < presses; ++i) {
        if (control == QLatin1String("minus"))
            child<QToolButton>(panel, "zoomInButton")->click();
        else if (control == QLatin1String("plus"))
            child<QToolButton>(panel, "zoomOutButton")->click();
        else
            sendWheel(view->viewport(), wheelDelta);
    }
    QCOMPARE(slider(panel)->value(), endValue);
    const double scale = fit + 0.05 * endValue;
    QVERIFY2(qFuzzyCompare(view->transform().m11(), scale),
             qPrintable(QString::number(view->transform().m11())));
    QVERIFY(qFuzzyCompare(view->transform().m22(), scale));
    // Each step refreshes the preview at once; none was made where the value stayed.
    QCOMPARE(previewPicture(panel) == before, endValue == startValue);
    if (loaded)
        QCOMPARE(panel.getPixmap().size(), QSize(300, 300));
    else
        QVERIFY(panel.getPixmap().isNull());
}

void TestLocalPageWidget::fitsPictureToWindow_data()
{
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<double>("fit");
    QTest::addColumn<QRect>("kept");

    // The window is the whole 337 × 337 view; the fit covers it each way, and the crop starts
    // from the middle of the picture.
    QTest::newRow("wider than tall") << QSize(600, 400) << 337.0 / 400 << QRect(100, 0, 400, 400);
    QTest::newRow("taller than wide") << QSize(300, 900) << 337.0 / 300 << QRect(0, 300, 300, 300);
    QTest::newRow("exactly the window") << QSize(337, 337) << 1.0 << QRect(0, 0, 337, 337);
    QTest::newRow("tiny") << QSize(10, 20) << 33.7 << QRect(0, 5, 10, 10);
    // The view scrolls in whole view pixels: 600 picture pixels are 100 of them.
    QTest::newRow("large") << QSize(3222, 2022) << 337.0 / 2022 << QRect(600, 0, 2022, 2022);
}

void TestLocalPageWidget::fitsPictureToWindow()
{
    QFETCH(QSize, pictureSize);
    QFETCH(double, fit);
    QFETCH(QRect, kept);

    ConverLocalPageWidget panel(false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QImage picture = regionsPicture(pictureSize);
    panel.setLocalPixmal(QPixmap::fromImage(picture));

    const QGraphicsView *view = cropView(panel);
    QCOMPARE(view->size(), QSize(337, 337));
    QCOMPARE(view->sceneRect(), QRectF(QPointF(0, 0), QSizeF(pictureSize)));
    QVERIFY2(qFuzzyCompare(view->transform().m11(), fit),
             qPrintable(QString::number(view->transform().m11())));
    QVERIFY(qFuzzyCompare(view->transform().m22(), fit));
    QCOMPARE(slider(panel)->value(), 0);

    const int difference =
        maxDifference(panel.getPixmap().toImage(), expectedFinished(picture, kept));
    QVERIFY2(difference <= 3, qPrintable(QString::number(difference)));
    // No dashed border around a picture: the frame leaves its margins to the page's white.
    const QWidget *frame = view->parentWidget();
    const QImage onPage = frame->parentWidget()->grab(frame->geometry()).toImage();
    QCOMPARE(onPage.pixelColor(1, 170), QColor(Qt::white));
    QCOMPARE(onPage.pixelColor(1, 171), QColor(Qt::white));
}

void TestLocalPageWidget::loadedOffScreenCropsWhatTheWindowWillShow_data()
{
    QTest::addColumn<bool>("panelShown");
    QTest::addColumn<QSize>("size");
    // Fitted by its shorter side and centred in the 337-pixel window: the view scrolls by
    // whole view pixels, int(scale × middle − 168.5), and the crop rounds its edges in picture
    // pixels. 4000 × 3000 at 337 / 3000: int(224.67 − 168.5) = 56 view pixels, 498.5 picture
    // pixels, rounded to 499 (one left of the exact middle, 500).
    QTest::addColumn<QRect>("window");

    const struct
    {
        QSize size;
        QRect window;
    } cases[] = {
        {QSize(4000, 3000), QRect(499, 0, 3000, 3000)},
        {QSize(3024, 4032), QRect(0, 503, 3024, 3024)},
        {QSize(701, 1203), QRect(0, 250, 701, 701)},
        {QSize(600, 400), QRect(100, 0, 400, 400)},
    };
    for (const bool shown : {true, false}) {
        for (const auto &c : cases) {
            QTest::addRow("%s, %dx%d", shown ? "featured tab shown" : "panel never shown",
                          c.size.width(), c.size.height())
                << shown << c.size << c.window;
        }
    }
}

void TestLocalPageWidget::loadedOffScreenCropsWhatTheWindowWillShow()
{
    QFETCH(bool, panelShown);
    QFETCH(QSize, size);
    QFETCH(QRect, window);

    ConverLocalPageWidget panel(true);
    if (panelShown) {
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
    }
    QVERIFY(!cropView(panel)->isVisible());
    panel.setLocalPixmal(QPixmap::fromImage(framedPicture(size, window)));
    QString wrongEdge = croppedEdgeFault(panel.getPixmap().toImage());
    QVERIFY2(wrongEdge.isEmpty(), qPrintable(wrongEdge));

    // Once shown, the window shows that very rectangle, and the crop stays it.
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    clickTab(panel, 1);
    QCoreApplication::processEvents();
    QVERIFY(cropView(panel)->isVisible());
    QCOMPARE(CropGeometry::visibleSceneRect(cropView(panel)), window);
    wrongEdge = croppedEdgeFault(panel.getPixmap().toImage());
    QVERIFY2(wrongEdge.isEmpty(), qPrintable(wrongEdge));
}

void TestLocalPageWidget::cropIsWhatTheWindowShows_data()
{
    QTest::addColumn<bool>("isCover");
    QTest::addColumn<QString>("how");

    for (const bool isCover : {false, true}) {
        const char *shape = isCover ? "cover" : "avatar";
        for (const char *how :
             {"drag", "zoom", "wheel", "keys", "scroll bar", "resize", "a pixel narrower"})
            QTest::addRow("%s, %s", shape, how) << isCover << QString::fromLatin1(how);
    }
}

void TestLocalPageWidget::cropIsWhatTheWindowShows()
{
    QFETCH(bool, isCover);
    QFETCH(QString, how);

    ConverLocalPageWidget panel(isCover);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    if (isCover) {
        clickTab(panel, 1);
        QCoreApplication::processEvents();
    }
    panel.setLocalPixmal(QPixmap::fromImage(regionsPicture(QSize(1200, 900))));
    // Zoomed in, so that the picture can move both ways under the window.
    slider(panel)->setValue(10);
    QGraphicsView *view = cropView(panel);
    QWidget *viewport = view->viewport();
    QCoreApplication::processEvents();
    const QImage before = panel.getPixmap().toImage();
    const QImage previewBefore = previewPicture(panel);

    if (how == QLatin1String("drag")) {
        drag(viewport, QPoint(-60, 45));
    } else if (how == QLatin1String("zoom")) {
        for (int i = 0; i < 8; ++i)
            child<QToolButton>(panel, "zoomOutButton")->click();
    } else if (how == QLatin1String("wheel")) {
        for (int i = 0; i < 8; ++i)
            sendWheel(viewport, QPoint(0, 120));
    } else if (how == QLatin1String("keys")) {
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Down);
    } else if (how == QLatin1String("scroll bar")) {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
    } else {
        // A pixel less may leave the scroll position as it was: only the size changed.
        const QSize size = how == QLatin1String("resize") ? QSize(240, 300) : QSize(336, 337);
        view->setFixedSize(size);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(viewport->size(), size);
    }
    // Read at once, as a host would right after the last step, with no event in between.
    const QImage finished = panel.getPixmap().toImage();
    QVERIFY(maxDifference(finished, before) > 40);

    // The window's own picture, where the shade leaves it clear, matches what the host gets.
    const QImage shown = viewport->grab().toImage();
    const int difference = maxDifference(middleCells(shown), middleCells(finished));
    QVERIFY2(difference <= 12, qPrintable(QString::number(difference)));

    // The preview follows once the events are through, and shows the same (a window that is
    // no longer square gives a preview of its middle, not of its whole).
    QTRY_VERIFY(previewPicture(panel) != previewBefore);
    if (how == QLatin1String("resize"))
        return;
    const int previewDifference =
        maxDifference(middleCells(previewPicture(panel)), middleCells(finished));
    QVERIFY2(previewDifference <= 12, qPrintable(QString::number(previewDifference)));
}

void TestLocalPageWidget::hiddenRightAfterScrollGivesWhatWasShown()
{
    // A host dialog closed by a key right after the user scrolled with the arrow keys.
    ConverLocalPageWidget panel(false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setLocalPixmal(QPixmap::fromImage(regionsPicture(QSize(1200, 900))));
    slider(panel)->setValue(10);
    QCoreApplication::processEvents();
    QGraphicsView *view = cropView(panel);
    const QImage before = panel.getPixmap().toImage();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(view, Qt::Key_Left);
    const QImage shown = view->viewport()->grab().toImage();
    panel.hide();

    const QImage finished = panel.getPixmap().toImage();
    QVERIFY(maxDifference(finished, before) > 40);
    const int difference = maxDifference(middleCells(shown), middleCells(finished));
    QVERIFY2(difference <= 12, qPrintable(QString::number(difference)));
}

void TestLocalPageWidget::dragKeepsShadeOnWindow()
{
    ConverLocalPageWidget panel(false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QImage white(1200, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    panel.setLocalPixmal(QPixmap::fromImage(white));
    QGraphicsView *view = cropView(panel);
    QWidget *viewport = view->viewport();
    // Under a host style that fills the viewport it is opaque, and Qt may then scroll it by
    // moving its pixels instead of repainting it.
    viewport->setAttribute(Qt::WA_OpaquePaintEvent);
    QCoreApplication::processEvents();
    const int scrollBefore = view->horizontalScrollBar()->value();

    // Looked at in mid-drag: the release repaints the whole viewport anyway.
    QPoint at = viewport->rect().center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < 6; ++i) {
        at += QPoint(-15, 0);
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QCoreApplication::processEvents();
    }
    QCOMPARE(view->horizontalScrollBar()->value(), scrollBefore + 90);

    // Just outside the circular window on its upper left diagonal the picture stays shaded; a
    // blitted viewport would have dragged the clear inside of the window there.
    const QPointF centre = QRectF(viewport->rect()).center();
    const double radius = viewport->width() / 2.0;
    const QPoint outside = (centre + QPointF(-radius * 0.7071 - 6, -radius * 0.7071 - 6)).toPoint();
    // What the screen holds (the backing store), not a fresh rendering of the widget.
    const QPoint origin = viewport->mapTo(&panel, QPoint(0, 0));
    const QImage screen = panel.screen()
                              ->grabWindow(panel.winId(), origin.x(), origin.y(), viewport->width(),
                                           viewport->height())
                              .toImage();
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(screen.size(), viewport->size());
    QVERIFY2(qGray(screen.pixel(centre.toPoint())) >= 250,
             qPrintable(QString::number(qGray(screen.pixel(centre.toPoint())))));
    QVERIFY2(qGray(screen.pixel(outside)) <= 225,
             qPrintable(QString::number(qGray(screen.pixel(outside)))));
}

void TestLocalPageWidget::emptyPageInvitesToUpload_data()
{
    QTest::addColumn<bool>("isCover");
    QTest::addColumn<QString>("how");

    // The local upload only panel shows its page at once; the cover panel on its second tab.
    QTest::newRow("constructed") << false << "constructed";
    QTest::newRow("host empties it") << true << "setDefImage";
    QTest::newRow("host empties it after a picture") << false << "picture, setDefImage";
}

void TestLocalPageWidget::emptyPageInvitesToUpload()
{
    QFETCH(bool, isCover);
    QFETCH(QString, how);

    ConverLocalPageWidget panel(isCover);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    if (how.startsWith(QLatin1String("picture")))
        panel.setLocalPixmal(QPixmap::fromImage(regionsPicture(QSize(600, 400))));
    if (how.endsWith(QLatin1String("setDefImage")))
        panel.setDefImage();
    if (isCover) {
        clickTab(panel, 1);
        QCoreApplication::processEvents();
    }

    QGraphicsView *view = cropView(panel);
    // The placeholder fills the window, unshaded: its grey ground at the corners, the camera
    // icon darker in the middle above the invitation.
    const QImage shown = view->viewport()->grab().toImage();
    QVERIFY(near(shown.pixelColor(20, 20), QColor(0xF5, 0xF6, 0xF7), 3));
    QVERIFY(near(shown.pixelColor(316, 316), QColor(0xF5, 0xF6, 0xF7), 3));
    QVERIFY(qGray(shown.pixel(168, 175)) < 0xE0);
    QCOMPARE(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!slider(panel)->isEnabled());
    // The dashed border shows around the frame while it is empty.
    const QImage frame = view->parentWidget()->grab().toImage();
    QVERIFY(near(frame.pixelColor(1, 170), QColor(211, 211, 211), 3) ||
            near(frame.pixelColor(1, 171), QColor(211, 211, 211), 3));
    // Emptied after a picture, the frame is drawn exactly as a new one, its rounded corners too.
    ConverLocalPageWidget fresh(false);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QCOMPARE(frame, cropView(fresh)->parentWidget()->grab().toImage());
}

void TestLocalPageWidget::zoomKeepsWhereTheUserMovedThePicture_data()
{
    QTest::addColumn<QSize>("pictureSize");

    QTest::newRow("smaller than the window") << QSize(200, 100);
    QTest::newRow("larger than the window") << QSize(1600, 800);
}

void TestLocalPageWidget::zoomKeepsWhereTheUserMovedThePicture()
{
    QFETCH(QSize, pictureSize);

    ConverLocalPageWidget panel(false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setLocalPixmal(QPixmap::fromImage(regionsPicture(pictureSize)));
    QGraphicsView *view = cropView(panel);
    // To the picture's left edge.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->minimum());
    QCoreApplication::processEvents();
    // Red grows to the right: the crop's middle column, in per cent of the picture's width.
    const auto middleColumn = [&panel] {
        const QImage finished = panel.getPixmap().toImage();
        return qRed(finished.pixel(150, 150)) * 100 / 255;
    };
    // The middle of the fitted window over the left edge: half the picture's height.
    const int before = middleColumn();
    QVERIFY2(qAbs(before - 100 * pictureSize.height() / 2 / pictureSize.width()) <= 1,
             qPrintable(QString::number(before)));

    for (int i = 0; i < 3; ++i)
        child<QToolButton>(panel, "zoomOutButton")->click();
    QVERIFY2(qAbs(middleColumn() - before) <= 2, qPrintable(QString::number(middleColumn())));
}

void TestLocalPageWidget::onlyLeftReleaseRefreshesPreview_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("refreshes");

    QTest::newRow("left") << int(Qt::LeftButton) << true;
    QTest::newRow("right") << int(Qt::RightButton) << false;
    QTest::newRow("middle") << int(Qt::MiddleButton) << false;
}

void TestLocalPageWidget::onlyLeftReleaseRefreshesPreview()
{
    QFETCH(int, button);
    QFETCH(bool, refreshes);

    ConverLocalPageWidget panel(false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setLocalPixmal(QPixmap::fromImage(regionsPicture(QSize(600, 400))));
    const QImage cropPreview = previewPicture(panel);
    QPixmap other(80, 80);
    other.fill(Qt::black);
    panel.setPreviewPixmap(other);

    // A click without movement.
    QWidget *viewport = cropView(panel)->viewport();
    QTest::mouseClick(viewport, Qt::MouseButton(button), Qt::NoModifier, viewport->rect().center());
    QCOMPARE(previewPicture(panel) == cropPreview, refreshes);
    QCOMPARE(previewPicture(panel) == other.toImage(), !refreshes);
}

void TestLocalPageWidget::hintIsTheCataloguesText()
{
    ConverLocalPageWidget panel(false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QLabel *hint = child<QLabel>(panel, "IM_GrayText");
    QCOMPARE(hint->text(), qtTrId("ID_LocalPageWidget_OnlySomeImageSupported"));
}

void TestLocalPageWidget::pictureOpenedThroughDialog()
{
    ZibSettings::instance(QString())->setUploadFilesPath(m_dir.filePath(QStringLiteral("x.png")));
    ConverLocalPageWidget panel(false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setDefImage();
    QVERIFY(!okButton(panel)->isEnabled());
    // A picture before it, zoomed in: the new one starts fitted, with the slider back at 0.
    panel.setLocalPixmal(QPixmap::fromImage(regionsPicture(QSize(500, 500))));
    slider(panel)->setValue(9);

    const QImage picture = regionsPicture(QSize(874, 674));
    const QString file = savedPicture(m_dir, QStringLiteral("opened.png"), picture);
    DialogSeen seen;
    answerFileDialog(file, &seen);
    child<QPushButton>(panel, "uploadButton")->click();
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, qtTrId("ID_OpenImage"));
    QCOMPARE(seen.directory, QFileInfo(m_dir.path()).absoluteFilePath());

    QCOMPARE(ZibSettings::instance(QString())->getUploadFilesPath(), file);
    QCOMPARE(slider(panel)->value(), 0);
    QVERIFY(okButton(panel)->isEnabled());
    QCOMPARE(child<QPushButton>(panel, "uploadButton")->text(), qtTrId("ID_UploadAgain"));
    // 337 ÷ 674 fits the height; the window keeps the middle 674 × 674.
    const int difference = maxDifference(panel.getPixmap().toImage(),
                                         expectedFinished(picture, QRect(100, 0, 674, 674)));
    QVERIFY2(difference <= 3, qPrintable(QString::number(difference)));
}

void TestLocalPageWidget::cancelledDialogChangesNothing()
{
    const QString remembered =
        savedPicture(m_dir, QStringLiteral("remembered.png"), regionsPicture(QSize(8, 8)));
    ZibSettings::instance(QString())->setUploadFilesPath(remembered);
    ConverLocalPageWidget panel(false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setLocalPixmal(QPixmap::fromImage(regionsPicture(QSize(600, 400))));
    slider(panel)->setValue(7);
    const QImage before = panel.getPixmap().toImage();

    DialogSeen seen;
    answerFileDialog(QString(), &seen);
    child<QPushButton>(panel, "uploadButton")->click();
    QVERIFY(seen.shown);
    QCOMPARE(ZibSettings::instance(QString())->getUploadFilesPath(), remembered);
    QCOMPARE(slider(panel)->value(), 7);
    QCOMPARE(panel.getPixmap().toImage(), before);
}

void TestLocalPageWidget::unreadableFileWarnsAndKeepsPage_data()
{
    QTest::addColumn<bool>("loaded");

    QTest::newRow("while empty") << false;
    QTest::newRow("while a picture is loaded and zoomed") << true;
}

void TestLocalPageWidget::unreadableFileWarnsAndKeepsPage()
{
    QFETCH(bool, loaded);

    ConverLocalPageWidget panel(false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setDefImage();
    QGraphicsView *view = cropView(panel);
    if (loaded) {
        panel.setLocalPixmal(QPixmap::fromImage(regionsPicture(QSize(900, 700))));
        slider(panel)->setValue(12);
        drag(view->viewport(), QPoint(30, -20));
        QCoreApplication::processEvents();
    }
    const QImage finished = panel.getPixmap().toImage();
    const QImage preview = previewPicture(panel);
    const QPoint scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    const QTransform transform = view->transform();

    const QString broken = m_dir.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1a\n not really");
    file.close();
    WarningSeen warning;
    answerWarning(&warning);
    answerFileDialog(broken);
    child<QPushButton>(panel, "uploadButton")->click();

    QCOMPARE(warning.text, qtTrId("ID_InvalidImage"));
    // Remembered all the same: the next dialog opens beside it.
    QCOMPARE(ZibSettings::instance(QString())->getUploadFilesPath(), broken);
    QCOMPARE(okButton(panel)->isEnabled(), loaded);
    QCOMPARE(slider(panel)->isEnabled(), loaded);
    QCOMPARE(slider(panel)->value(), loaded ? 12 : 0);
    QCOMPARE(view->transform(), transform);
    QCOMPARE(QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value()),
             scroll);
    QCOMPARE(panel.getPixmap().toImage(), finished);
    QCOMPARE(previewPicture(panel), preview);
}

QTEST_MAIN(TestLocalPageWidget)
#include "tst_localpagewidget.moc"
