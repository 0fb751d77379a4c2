// A sideways picture turned in both panels' crop views, a quarter turn at a time: the button over
// the view's corner and the R keys, what a turn keeps of the crop, that the result is the
// picture turned, and when a turn ends.

#include "croprig.h"
#include "lowresolutionhint.h"
#include "pictureturn.h"

#include <icongroupwidget.h>

#include <QAbstractButton>
#include <QDialog>
#include <QGraphicsView>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

using CropRig::Rig;
using TestPictures::maxDifference;
using WidgetProbe::child;

// The data tables carry these values as int and the tests cast them back. Avatar and Wide are the
// same widget class in two modes, while Cover is a class of its own, so the helpers branch on
// Cover first.
enum Panel { Avatar, Wide, Cover };

// Red grows to the right and green downwards: a turn the wrong way, or a mirror, swaps or
// reverses one of them.
QImage gradient(const QSize &size)
{
    // Both sides must be at least 2 pixels, since the divisors are the side minus one. At 640
    // wide, x = 0 gives red 0, x = 320 gives 127 and x = 639 gives 255; blue stays at 150 and says
    // nothing about direction.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Format_RGB32 keeps each pixel as one QRgb, which is what makes the cast and the writes
        // by index valid.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(255 * x / (size.width() - 1), 255 * y / (size.height() - 1), 150);
    }
    return image;
}

// A positive count turns clockwise, because y grows downwards, and a negative one the other way.
// An odd count swaps the sides: 640 × 400 becomes 400 × 640, moved back to the origin by
// transformed().
QImage turnedImage(const QImage &image, int quarters)
{
    return image.transformed(QTransform().rotate(90 * quarters));
}

// @p picture opened in @p panel the user's way: the avatar maker's file dialog, the wide cover's
// change button, the cover picker's local page as the host presets it.
void openIn(Rig &rig, Panel panel, const QImage &picture, const QTemporaryDir &dir)
{
    // The size is kept as opened, never swapped for a turn, because the tests check it against
    // scene coordinates, and a turn leaves those alone.
    rig.picture = picture.size();
    if (panel == Cover) {
        // The cast holds only for a rig that panelWith() built for Cover and that still owns its
        // panel. After hostDialog() has taken the panel, rig.panel is null and openIn() must not
        // be called.
        static_cast<ConverLocalPageWidget *>(rig.panel.get())
            ->setLocalPixmal(QPixmap::fromImage(picture));
        return;
    }
    // The counter runs on through the whole program, so a second picture in the shared directory
    // gets a name of its own (p1.png, p2.png) and does not overwrite a file another panel was
    // opened from.
    static int saved = 0;
    // The answer has to be in place before the click below, because the click is what asks for the
    // file.
    ModalAnswers::answerFileDialog(
        TestPictures::savedPicture(dir, QStringLiteral("p%1.png").arg(++saved), picture));
    child<QPushButton>(*rig.panel, panel == Wide ? "pushButton_take" : "pushButton_local")
        ->click();
}

Rig panelWith(Panel panel, const QImage &picture, const QTemporaryDir &dir)
{
    // The callbacks set below capture the widget pointer, not the rig. They therefore survive the
    // rig being returned and the panel passing to a dialog, but not the panel's deletion.
    Rig rig;
    if (panel == Cover) {
        auto *cover = new ConverLocalPageWidget(false);
        rig.panel.reset(cover);
        rig.view = child<QGraphicsView>(*cover, "localPageView");
        rig.slider = child<QSlider>(*cover, "zoomSlider");
        rig.crop = [cover] { return cover->getPixmap().toImage(); };
        rig.preview = [cover] {
            return cover->findChild<ImagePreviewLabel *>()->pixmap(Qt::ReturnByValue).toImage();
        };
    } else {
        auto *maker = new MakeAvatarWidget(nullptr, panel == Wide ? WideCover : SquareAvatar);
        rig.panel.reset(maker);
        rig.view = child<QGraphicsView>(*maker, "graphicsView");
        rig.slider = child<QSlider>(*maker, "horizontalSlider");
        rig.crop = [maker] { return maker->getPixmap().toImage(); };
        const char *preview = panel == Wide ? "label_preview_cover" : "label_preview_large";
        rig.preview = [maker, preview] {
            return child<QLabel>(*maker, preview)->pixmap(Qt::ReturnByValue).toImage();
        };
    }
    rig.panel->show();
    // A null picture leaves the panel in its starting state, which the rows without a picture in
    // buttonOnlyOverAPicture() rely on.
    if (!picture.isNull())
        openIn(rig, panel, picture, dir);
    return rig;
}

// The host's dialog, which takes the rig's panel over, shown and active.
std::unique_ptr<QDialog> hostDialog(Rig &rig)
{
    auto dialog = std::make_unique<QDialog>();
    auto *layout = new QVBoxLayout(dialog.get());
    // The layout makes the dialog the panel's parent, so the dialog deletes it. The rig has to let
    // go here, or the panel would be deleted twice. From now on the rig's view, slider and
    // callbacks are valid only while the dialog lives.
    layout->addWidget(rig.panel.release());
    dialog->show();
    dialog->activateWindow();
    return dialog;
}

QAbstractButton *turnButton(const QGraphicsView *view)
{
    // The search is by object name through all the view's descendants and gives null when there is
    // no such button, so callers check the result before using it.
    return view->findChild<QAbstractButton *>(QStringLiteral("turnButton"));
}

// The button as a pointer finds it: shown, and the widget at its place.
bool reachable(const QAbstractButton *button)
{
    // isVisible() is also false when a parent is hidden, as when the panel shows another page. The
    // button must not be null.
    if (!button->isVisible())
        return false;
    // childAt() gives the topmost visible widget at a point in the window's coordinates, so a
    // button covered by a sibling fails here although it counts as visible.
    const QWidget *window = button->window();
    const QPoint place = button->mapTo(window, button->rect().center());
    return window->childAt(place) == button;
}

// @p presses quarter turns by key: clockwise for a positive number, R; else Shift+R.
void turnByKeys(QGraphicsView *view, int presses)
{
    // The sign picks the key and the size the number of presses: -1 sends one Shift+R, 3 sends
    // three plain R, 0 sends nothing. The events go to the view itself, whichever widget has the
    // focus.
    for (int i = 0; i < qAbs(presses); ++i)
        QTest::keyClick(view, Qt::Key_R, presses > 0 ? Qt::NoModifier : Qt::ShiftModifier);
}

// The middle of a preview, away from its shaped edge.
QImage inside(const QImage &preview)
{
    // A quarter is cut from each side, leaving the middle half both ways: an 80 × 80 preview gives
    // the 40 × 40 pixels that start at (20, 20).
    const QRect all = preview.rect();
    return preview.copy(all.adjusted(all.width() / 4, all.height() / 4, -all.width() / 4,
                                     -all.height() / 4));
}

// A quarter turn moves the scale from m11 to m12. At 0.74 the pair is (0.74, 0) unturned and (0,
// ±0.74) after one turn, so the length of the pair gives 0.74 for both, where m11 alone would read
// 0.
double scaleOf(const QGraphicsView *view)
{
    const QTransform transform = view->transform();
    return std::hypot(transform.m11(), transform.m12());
}

// The scene point under the middle of the viewport, worked out in fractions because mapToScene()
// takes whole pixels only: in a viewport 167 high the middle is at 83.5.
QPointF windowCentre(const QGraphicsView *view)
{
    const QSizeF viewport = view->viewport()->size();
    return view->viewportTransform().inverted().map(
        QPointF(viewport.width() / 2, viewport.height() / 2));
}

// Zoomed in and moved off the middle, with the keys.
void zoomAndMove(Rig &rig, int steps)
{
    // The zoom comes first because it makes the room to move. A 640 × 400 picture fitted at 0.74
    // is about 474 × 296 under a 296-pixel square: Right can move it, but Up has nowhere to go
    // until it is larger.
    rig.slider->setValue(steps);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(rig.view, Qt::Key_Right);
    QTest::keyClick(rig.view, Qt::Key_Up);
    // What the zoom and the moves have queued is delivered here, so that a result read next is a
    // settled one.
    QCoreApplication::processEvents();
}

// The names go into row names, and newPictureStartsUnturned_data() uses them alone, so they have
// to differ from one another.
const char *nameOf(Panel panel)
{
    return panel == Avatar ? "avatar maker" : panel == Wide ? "16:9 cover" : "cover picker";
}

} // namespace

// Qt Test runs each test slot once per row of its _data slot, with cleanup() after every row. Each
// row builds its own rigs, so only the picture directory and the settings made in initTestCase()
// carry over.
class TestCropTurn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void buttonOnlyOverAPicture_data();
    void buttonOnlyOverAPicture();
    void buttonLookFollowsThePointer_data();
    void buttonLookFollowsThePointer();
    void keysTurnAndHostKeepsCtrlR();
    void windowShowsTheTurnedResult_data();
    void windowShowsTheTurnedResult();
    void resultIsThePictureTurnedOnDisk_data();
    void resultIsThePictureTurnedOnDisk();
    void squareWindowTurnsTheResult_data();
    void squareWindowTurnsTheResult();
    void turnKeepsCentreAndZoom_data();
    void turnKeepsCentreAndZoom();
    void turnsComeBack_data();
    void turnsComeBack();
    void blurWarningFollows();
    void newPictureStartsUnturned_data();
    void newPictureStartsUnturned();
    void resetKeepsTheTurn_data();
    void resetKeepsTheTurn();

private:
    // Holds the pictures that openIn() saves for the file dialog; it is removed from disk with the
    // test object.
    QTemporaryDir m_dir;
};

void TestCropTurn::initTestCase()
{
    // Standard paths lead to test locations from here on, so the panels made later do not touch
    // the user's own files there.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // Nothing here creates this directory, so the tests do not depend on which covers the machine
    // has installed.
    IconGroupWidget::setPackageDirectory(m_dir.filePath(QStringLiteral("no-covers")));
}

void TestCropTurn::cleanup()
{
    // Widgets given to deleteLater() are still alive when a test function returns. Their deletion
    // is forced first, so that the check below finds only real leftovers, and finds them in the
    // row that left them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestCropTurn::buttonOnlyOverAPicture_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<bool>("picture"); // one of the user's is opened
    QTest::addColumn<bool>("back");    // and the back button pressed after
    QTest::addColumn<bool>("offered");

    QTest::newRow("avatar maker, start page") << int(Avatar) << false << false << false;
    QTest::newRow("avatar maker, local crop") << int(Avatar) << true << false << true;
    QTest::newRow("avatar maker, back to the start") << int(Avatar) << true << true << false;
    QTest::newRow("16:9 cover, default cover") << int(Wide) << false << false << false;
    QTest::newRow("16:9 cover, chosen cover") << int(Wide) << true << false << true;
    QTest::newRow("cover picker, empty") << int(Cover) << false << false << false;
    QTest::newRow("cover picker, local picture") << int(Cover) << true << false << true;
}

void TestCropTurn::buttonOnlyOverAPicture()
{
    QFETCH(int, panel);
    QFETCH(bool, picture);
    QFETCH(bool, back);
    QFETCH(bool, offered);

    Rig rig = panelWith(Panel(panel), picture ? gradient(QSize(640, 400)) : QImage(), m_dir);
    // Taken before hostDialog() empties rig.panel; the back button is looked up through it later.
    QPointer<QWidget> form = rig.panel.get();
    const std::unique_ptr<QDialog> host = hostDialog(rig);
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    if (back)
        child<QPushButton>(*form, "pushButton_back")->click();
    // The button must exist in every row, offered or not: it is hidden, not missing, and its texts
    // are checked in that state too.
    QAbstractButton *button = turnButton(rig.view);
    QVERIFY(button);
    QCOMPARE(reachable(button), offered);
    QCOMPARE(button->toolTip(), QStringLiteral("Rotate right"));
    QCOMPARE(button->accessibleName(), QStringLiteral("Rotate right"));
    if (!offered)
        return;
    // In the viewport's top right corner, over the shade outside the window.
    const QRect viewport = rig.view->viewport()->geometry();
    QVERIFY(viewport.contains(button->geometry()));
    // A gap of up to a dozen pixels is allowed: with the viewport's right edge at 296, the
    // button's must lie beyond 284.
    QVERIFY(button->geometry().right() > viewport.right() - 12);
    QVERIFY(button->geometry().top() < viewport.top() + 12);
    // A click turns the picture: the result is the picture turned, the view keeps the focus.
    rig.view->setFocus();
    const QImage before = rig.crop();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(rig.view->hasFocus());
    QCOMPARE(PictureTurn::quartersOf(rig.view), 1);
    // The 16:9 window is left out because it is not square: turned, it covers another part of the
    // picture, so its result is not the earlier one turned. resultIsThePictureTurnedOnDisk()
    // checks that panel against a turned file instead.
    if (panel != Wide)
        QVERIFY2(maxDifference(rig.crop(), turnedImage(before, 1)) <= 3,
                 qPrintable(QString::number(maxDifference(rig.crop(), turnedImage(before, 1)))));
}

void TestCropTurn::buttonLookFollowsThePointer_data()
{
    QTest::addColumn<int>("panel");

    QTest::newRow("avatar maker") << int(Avatar);
    QTest::newRow("16:9 cover") << int(Wide);
    QTest::newRow("cover picker") << int(Cover);
}

// What the host's window shows at the button's place: its dark disc over the picture, darker
// under the pointer, with the light arrow on it; and only the picture once it is hidden.
void TestCropTurn::buttonLookFollowsThePointer()
{
    QFETCH(int, panel);

    // One even grey, so that the colour under the button does not depend on where the view stands.
    QImage grey(640, 400, QImage::Format_RGB32);
    grey.fill(qRgb(200, 200, 200));
    Rig rig = panelWith(Panel(panel), grey, m_dir);
    const std::unique_ptr<QDialog> host = hostDialog(rig);
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QAbstractButton *button = turnButton(rig.view);
    QVERIFY(reachable(button));
    QCOMPARE(button->size(), QSize(26, 26));
    // In the 26-pixel button: inside the disc below the arrow's circle, and on that circle's
    // left side.
    const auto shownAt = [&](const QPoint &inButton) {
        // The whole window is grabbed afresh on each call, since the disc is translucent and its
        // colour includes what lies beneath. The grab is in device pixels: at a ratio of 2, the
        // point (100, 20) is read at (200, 40).
        const QImage shot = host->grab().toImage();
        return qGray(shot.pixel(
            (QPointF(button->mapTo(host.get(), inButton)) * shot.devicePixelRatio()).toPoint()));
    };
    const QPoint onDisc(13, 23);
    const QPoint onArrow(6, 12);

    const int atRest = shownAt(onDisc);
    const int arrow = shownAt(onArrow);
    QTest::mouseMove(button, button->rect().center());
    // Mouse moves arrive through the event loop, so the test waits for the button to notice before
    // it reads the colour.
    QTRY_VERIFY(button->underMouse());
    const int hovered = shownAt(onDisc);
    QTest::mouseMove(host.get(), QPoint(1, 1));
    QTRY_VERIFY(!button->underMouse());
    QCOMPARE(shownAt(onDisc), atRest);
    // With the button hidden, the same point shows the view alone, which is the ground both blends
    // below are worked out from.
    PictureTurn::of(rig.view)->setOffered(false);
    QVERIFY(!reachable(button));
    const int picture = shownAt(onDisc);

    // The disc, grey 35 at alpha 150 and at 210 under the pointer, over what the view shows.
    QVERIFY2(qAbs(atRest - (35 * 150 + picture * 105) / 255) <= 3,
             qPrintable(QStringLiteral("%1 over %2").arg(atRest).arg(picture)));
    // 45 is what 255 leaves beside alpha 210, as 105 is beside 150. Over a ground of 200 the disc
    // comes to 102 at rest and to 64 under the pointer.
    QVERIFY2(qAbs(hovered - (35 * 210 + picture * 45) / 255) <= 3,
             qPrintable(QStringLiteral("%1 over %2").arg(hovered).arg(picture)));
    // The picture is grey 200 and the disc only darkens it, so a value above 230 can come from the
    // arrow alone.
    QVERIFY2(arrow > 230, qPrintable(QString::number(arrow)));
}

void TestCropTurn::keysTurnAndHostKeepsCtrlR()
{
    for (const Panel panel : {Avatar, Cover}) {
        Rig rig = panelWith(panel, gradient(QSize(640, 400)), m_dir);
        const std::unique_ptr<QDialog> host = hostDialog(rig);
        // Shortcuts fire only in the active window, so being exposed is not enough here.
        QVERIFY(QTest::qWaitForWindowActive(host.get()));
        // Declared after the host and so destroyed before it; otherwise the dialog, as its parent,
        // would try to delete an object on the stack.
        QShortcut refresh(QKeySequence(Qt::CTRL | Qt::Key_R), host.get());
        QSignalSpy fired(&refresh, &QShortcut::activated);
        rig.view->setFocus();

        // The host's shortcut has to win this key and the view must not turn as well. Alt+R, next,
        // must leave the picture alone too.
        QTest::keyClick(rig.view, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(fired.count(), 1);
        QCOMPARE(PictureTurn::quartersOf(rig.view), 0);
        QTest::keyClick(rig.view, Qt::Key_R, Qt::AltModifier);
        QCOMPARE(PictureTurn::quartersOf(rig.view), 0);

        QTest::keyClick(rig.view, Qt::Key_R);
        QCOMPARE(PictureTurn::quartersOf(rig.view), 1);
        // Two turns back from 1 go through 0 to 3: the count wraps within 0 to 3 and does not
        // become negative.
        QTest::keyClick(rig.view, Qt::Key_R, Qt::ShiftModifier);
        QTest::keyClick(rig.view, Qt::Key_R, Qt::ShiftModifier);
        QCOMPARE(PictureTurn::quartersOf(rig.view), 3);
        QCOMPARE(fired.count(), 1);
    }
}

void TestCropTurn::windowShowsTheTurnedResult_data()
{
    QTest::addColumn<int>("panel");

    QTest::newRow("avatar maker") << int(Avatar);
    QTest::newRow("cover picker") << int(Cover);
}

// After each quarter turn the window shows, from its top to its bottom, what the host gets.
void TestCropTurn::windowShowsTheTurnedResult()
{
    QFETCH(int, panel);

    Rig rig = panelWith(Panel(panel), gradient(QSize(640, 400)), m_dir);
    const std::unique_ptr<QDialog> host = hostDialog(rig);
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    rig.view->setFocus();
    // The turns add up, so the passes see the picture at one, two and three quarters.
    for (int turn = 1; turn <= 3; ++turn) {
        turnByKeys(rig.view, 1);
        QCOMPARE(PictureTurn::quartersOf(rig.view), turn);
        const QImage shown = rig.view->viewport()->grab().toImage();
        const QImage finished = rig.crop();
        QVERIFY(!finished.isNull());
        // Down the middle, where every window shape is clear of the shade.
        for (const double down : {0.15, 0.5, 0.85}) {
            // The viewport and the result differ in size, so both are read at the same fraction of
            // their height: 0.15 of a viewport 296 high is row 44. Blue is the same all over the
            // gradient and is not compared.
            const QRgb a = shown.pixel(shown.width() / 2, int(down * shown.height()));
            const QRgb b = finished.pixel(finished.width() / 2, int(down * finished.height()));
            const int difference = std::max(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)));
            QVERIFY2(difference <= 12, qPrintable(QStringLiteral("turn %1, %2 down: %3")
                                                      .arg(turn)
                                                      .arg(down)
                                                      .arg(difference)));
        }
    }
}

void TestCropTurn::resultIsThePictureTurnedOnDisk_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("presses");

    // Three turns one way and one the other end at the same picture, reached by different keys.
    for (const Panel panel : {Avatar, Wide})
        for (const int presses : {1, 2, 3, -1})
            QTest::addRow("%s, %d", nameOf(panel), presses) << int(panel) << presses;
    QTest::newRow("cover picker, 1") << int(Cover) << 1;
}

void TestCropTurn::resultIsThePictureTurnedOnDisk()
{
    QFETCH(int, panel);
    QFETCH(int, presses);

    const QImage picture = gradient(QSize(640, 400));
    Rig turned = panelWith(Panel(panel), picture, m_dir);
    // The reference panel opens a file that was turned beforehand and gets no keys. Fit, slider
    // and result must then agree, as if the user had picked the turned file.
    Rig onDisk = panelWith(Panel(panel), turnedImage(picture, presses), m_dir);
    QVERIFY(QTest::qWaitForWindowExposed(turned.panel.get()));
    QVERIFY(QTest::qWaitForWindowExposed(onDisk.panel.get()));

    turnByKeys(turned.view, presses);

    const QImage result = turned.crop();
    QVERIFY(!result.isNull());
    QCOMPARE(result.size(), onDisk.crop().size());
    QVERIFY2(maxDifference(result, onDisk.crop()) <= 3,
             qPrintable(QString::number(maxDifference(result, onDisk.crop()))));
    // One preview is reduced before the turn, the other after it: in other steps.
    QVERIFY2(maxDifference(inside(turned.preview()), inside(onDisk.preview())) <= 3,
             qPrintable(QString::number(
                 maxDifference(inside(turned.preview()), inside(onDisk.preview())))));
    QCOMPARE(turned.slider->value(), onDisk.slider->value());
    QVERIFY(qFuzzyCompare(scaleOf(turned.view), scaleOf(onDisk.view)));
}

void TestCropTurn::squareWindowTurnsTheResult_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("presses");

    for (const Panel panel : {Avatar, Cover}) {
        QTest::addRow("%s, fitted, 1", nameOf(panel)) << int(panel) << 0 << 1;
        QTest::addRow("%s, zoomed and moved, 1", nameOf(panel)) << int(panel) << 6 << 1;
        QTest::addRow("%s, zoomed and moved, 2", nameOf(panel)) << int(panel) << 6 << 2;
        QTest::addRow("%s, zoomed and moved, -1", nameOf(panel)) << int(panel) << 6 << -1;
    }
}

void TestCropTurn::squareWindowTurnsTheResult()
{
    QFETCH(int, panel);
    QFETCH(int, steps);
    QFETCH(int, presses);

    Rig rig = panelWith(Panel(panel), gradient(QSize(640, 400)), m_dir);
    QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));
    // With 0 steps the keys still move the window along the picture's longer side, so the fitted
    // rows are off the middle as well.
    zoomAndMove(rig, steps);
    const QImage result = rig.crop();
    const QImage preview = rig.preview();
    const double scale = scaleOf(rig.view);

    turnByKeys(rig.view, presses);

    // Both sides of the picture fit a square window at the same scale whichever way it is turned,
    // so neither slider nor scale has a reason to change.
    QCOMPARE(rig.slider->value(), steps);
    QVERIFY(qFuzzyCompare(scaleOf(rig.view), scale));
    const QImage expected = turnedImage(result, presses);
    QVERIFY2(maxDifference(rig.crop(), expected) <= 3,
             qPrintable(QString::number(maxDifference(rig.crop(), expected))));
    // The preview follows at once, before any queued report of the move; its shape's
    // antialiased edge is no turn's, only what lies inside it.
    const QImage expectedPreview = inside(turnedImage(preview, presses));
    QVERIFY2(maxDifference(inside(rig.preview()), expectedPreview) <= 3,
             qPrintable(QString::number(maxDifference(inside(rig.preview()), expectedPreview))));
}

void TestCropTurn::turnKeepsCentreAndZoom_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("steps");       // before the turn
    QTest::addColumn<double>("scale");    // after it
    QTest::addColumn<int>("sliderAfter"); // after it
    QTest::addColumn<bool>("centreKept");

    // 640 × 400 under the avatar maker's 296 × 296 window: fitted at 0.74 either way. Under the
    // 16:9 cover's 296 × 167: fitted at 0.4625, turned at 0.74.
    QTest::newRow("avatar maker, zoomed") << int(Avatar) << 4 << 0.94 << 4 << true;
    // The fit is 337 / 400 = 0.8425, and four slider steps of 0.05 add 0.2, which makes 1.0425.
    QTest::newRow("cover picker, zoomed") << int(Cover) << 4 << 337.0 / 400 + 0.2 << 4 << true;
    // The fit is the larger of the two side ratios. Unturned, 296 / 640 = 0.4625 beats 167 / 400;
    // turned, the 400-pixel side lies across the window and 296 / 400 = 0.74 decides.
    QTest::newRow("16:9, fitted: fitted again") << int(Wide) << 0 << 0.74 << 0 << false;
    // Two steps give 0.4625 + 0.1 = 0.5625, too small to cover the window once turned, so the zoom
    // rises to 0.74 and the slider goes to 0.
    QTest::newRow("16:9, below the turned fit") << int(Wide) << 2 << 0.74 << 0 << false;
    // The zoom stays as it was; the slider shows the step nearest to it.
    QTest::newRow("16:9, above the turned fit") << int(Wide) << 8 << 0.8625 << 2 << true;
}

void TestCropTurn::turnKeepsCentreAndZoom()
{
    QFETCH(int, panel);
    QFETCH(int, steps);
    QFETCH(double, scale);
    QFETCH(int, sliderAfter);
    QFETCH(bool, centreKept);

    Rig rig = panelWith(Panel(panel), gradient(QSize(640, 400)), m_dir);
    QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));
    rig.slider->setValue(steps);
    if (centreKept)
        zoomAndMove(rig, steps);
    const QPointF centre = windowCentre(rig.view);

    turnByKeys(rig.view, 1);

    QVERIFY2(qAbs(scaleOf(rig.view) - scale) < 1e-9, qPrintable(QString::number(scaleOf(rig.view))));
    QCOMPARE(rig.slider->value(), sliderAfter);
    if (centreKept) {
        // One view pixel is 1 / scale in scene units: at 0.94 the centre may be off by about 1.06
        // picture pixels.
        const QPointF now = windowCentre(rig.view);
        // As near as whole scroll offsets come: a view pixel.
        QVERIFY2(QLineF(now, centre).length() <= 1 / scale + 1e-9,
                 qPrintable(QStringLiteral("%1, %2 for %3, %4")
                                .arg(now.x())
                                .arg(now.y())
                                .arg(centre.x())
                                .arg(centre.y())));
    }
    // The picture still covers the window.
    const QRectF shown =
        rig.view->mapToScene(rig.view->viewport()->rect()).boundingRect().adjusted(1, 1, -1, -1);
    // The turn is in the view's transform, so in scene coordinates the picture is still 640 × 400
    // from the origin. The shown area was shrunk by a pixel on each side to absorb the rounding of
    // mapToScene().
    QVERIFY(QRectF(QPointF(0, 0), QSizeF(rig.picture)).contains(shown));
    // The next zoom step goes on from the turned picture's fit.
    const double fitted = scaleOf(rig.view) - sliderAfter * 0.05;
    rig.slider->setValue(sliderAfter + 1);
    QVERIFY(qAbs(scaleOf(rig.view) - (fitted + (sliderAfter + 1) * 0.05)) < 0.05);
}

void TestCropTurn::turnsComeBack_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QList<int>>("turns");

    // Each list adds up to no turn at all, so the state before it is the one to expect after it.
    const QList<int> four = {1, 1, 1, 1};
    const QList<int> andBack = {1, -1};
    for (const Panel panel : {Avatar, Wide, Cover}) {
        QTest::addRow("%s, four turns", nameOf(panel)) << int(panel) << 6 << four;
        QTest::addRow("%s, R then Shift+R", nameOf(panel)) << int(panel) << 6 << andBack;
    }
    // Each turn of the 16:9 window has to clamp the zoom, or the centre.
    QTest::newRow("16:9, four turns from the fit") << int(Wide) << 0 << four;
    // The first turn has to raise the zoom from 0.5625 to 0.74, and the last must still bring back
    // 0.5625: the zoom from before the turns may not be lost to the clamp.
    QTest::newRow("16:9, four turns below the turned fit") << int(Wide) << 2 << four;
    QTest::newRow("16:9, R then Shift+R at the edge") << int(Wide) << 20 << andBack;
}

void TestCropTurn::turnsComeBack()
{
    QFETCH(int, panel);
    QFETCH(int, steps);
    QFETCH(QList<int>, turns);

    Rig rig = panelWith(Panel(panel), gradient(QSize(640, 400)), m_dir);
    QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));
    zoomAndMove(rig, steps);
    // Thirty more presses carry the window on towards the right edge, beyond the four that
    // zoomAndMove() makes.
    if (steps == 20) {
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(rig.view, Qt::Key_Right);
    }
    const QImage result = rig.crop();
    const QTransform transform = rig.view->transform();

    for (const int turn : turns)
        turnByKeys(rig.view, turn);
    QCoreApplication::processEvents();

    QCOMPARE(PictureTurn::quartersOf(rig.view), 0);
    QCOMPARE(rig.slider->value(), steps);
    // Compared exactly, as is the result: a small drift from each turn would add up unnoticed
    // under a tolerance.
    QCOMPARE(rig.view->transform(), transform);
    QCOMPARE(rig.crop(), result);
}

void TestCropTurn::blurWarningFollows()
{
    // Wide enough for the 16:9 window unturned; turned, 200 pixels stretch over 296.
    Rig rig = panelWith(Wide, gradient(QSize(1200, 200)), m_dir);
    // The hint counts as visible only while its panel is shown, so the checks have to wait for the
    // window.
    QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));
    // Unturned, 1200 × 200 fits at 167 / 200 = 0.835 and is reduced. Turned, it needs 296 / 200 =
    // 1.48 and is enlarged, which is when the hint must show.
    const LowResolutionHint *hint = LowResolutionHint::of(rig.view);
    QVERIFY(!hint->isVisible());

    turnByKeys(rig.view, 1);
    QVERIFY(hint->isVisible());
    turnByKeys(rig.view, -1);
    QVERIFY(!hint->isVisible());
}

void TestCropTurn::newPictureStartsUnturned_data()
{
    QTest::addColumn<int>("panel");
    for (const Panel panel : {Avatar, Wide, Cover})
        QTest::newRow(nameOf(panel)) << int(panel);
}

void TestCropTurn::newPictureStartsUnturned()
{
    QFETCH(int, panel);

    // Upright where the first picture is wide, so a fit or a turn kept from the first would show
    // in the transform.
    const QImage next = gradient(QSize(500, 700));
    Rig rig = panelWith(Panel(panel), gradient(QSize(640, 400)), m_dir);
    // A panel that has never been turned gives the reference for the same picture.
    Rig fresh = panelWith(Panel(panel), next, m_dir);
    QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));
    QVERIFY(QTest::qWaitForWindowExposed(fresh.panel.get()));
    // The turn comes before the second picture is opened; without it there would be nothing to
    // forget.
    turnByKeys(rig.view, 1);

    openIn(rig, Panel(panel), next, m_dir);

    QCOMPARE(PictureTurn::quartersOf(rig.view), 0);
    QCOMPARE(rig.view->transform(), fresh.view->transform());
    QVERIFY2(maxDifference(rig.crop(), fresh.crop()) <= 1,
             qPrintable(QString::number(maxDifference(rig.crop(), fresh.crop()))));
}

void TestCropTurn::resetKeepsTheTurn_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<bool>("doubleClick"); // else the 0 key
    for (const Panel panel : {Avatar, Wide, Cover}) {
        QTest::addRow("%s, 0", nameOf(panel)) << int(panel) << false;
        QTest::addRow("%s, double-click", nameOf(panel)) << int(panel) << true;
    }
}

void TestCropTurn::resetKeepsTheTurn()
{
    QFETCH(int, panel);
    QFETCH(bool, doubleClick);

    Rig rig = panelWith(Panel(panel), gradient(QSize(640, 400)), m_dir);
    QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));
    turnByKeys(rig.view, 1);
    // The reference is taken after the turn, so a reset that also undid the turn would not match
    // it.
    const QImage fitted = rig.crop();
    const QTransform fit = rig.view->transform();
    zoomAndMove(rig, 5);
    // Makes sure that the zoom and the moves changed the result; otherwise a reset that did
    // nothing would pass.
    QVERIFY(maxDifference(rig.crop(), fitted) > 20);

    if (doubleClick)
        QTest::mouseDClick(rig.view->viewport(), Qt::LeftButton);
    else
        QTest::keyClick(rig.view, Qt::Key_0);

    QCOMPARE(PictureTurn::quartersOf(rig.view), 1);
    QCOMPARE(rig.slider->value(), 0);
    // The transform holds the turn as well as the scale, so this also catches a return to the
    // unturned picture's fit.
    QCOMPARE(rig.view->transform(), fit);
    QVERIFY2(maxDifference(rig.crop(), fitted) <= 1,
             qPrintable(QString::number(maxDifference(rig.crop(), fitted))));
}

// Makes the application object and runs the slots. The include after it is needed because a class
// with Q_OBJECT defined in a source file has its generated code compiled in that same file.
QTEST_MAIN(TestCropTurn)
#include "tst_cropturn.moc"
