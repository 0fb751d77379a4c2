/*
 * Drives the avatar panel through its own buttons and checks which pages, texts and buttons each
 * step shows, what it emits, when the camera runs and which picture it hands out. Most tests are
 * tables: a row names a panel type and a path, walk() clicks the panel along that path, and the
 * test then inspects child widgets by object name. Cameras come from device lists held by
 * ZibCamera as static state, so a test sets them before the click that needs them, and cleanup()
 * empties them again after every row. The cover library's directory is static too and points at an
 * empty folder unless a test replaces it. Frames and plugged devices arrive through the event
 * loop, so those checks retry until a time limit.
 */
#include "cameralabel.h"
#include "imagepreviewlabel.h"
#include "makeavatarwidget.h"
#include "previewshaper.h"

#include <avatarmanager.h>
#include <coreengine.h>
#include <gstcameraregistry.h>
#include <icongroupwidget.h>
#include <zibcamera.h>
#include <zibmessagebox.h>
#include <zibutils.h>

#include <QComboBox>
#include <QDialog>
#include <QGraphicsView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtMath>
#include <QtTest>

#include <memory>

#include "panelprobe.h"

#include "modalanswers.h"
#include "pixelhelpers.h"

namespace {

using namespace PanelProbe;

// How a test walks the panel to a step, through its buttons only.
enum Path {
    Open,       // as constructed
    NoCamera,   // camera button with no camera present
    LiveCamera, // camera button with a camera present
    Snapshot,   // live camera, then the snapshot button once a frame has arrived
    Library,    // cover library button (library still loading)
};

// Maps a device identifier to the name shown for it. The panel's camera list carries the
// identifier as item data and the name as item text, so the two are kept different to make a
// mix-up visible.
const std::map<QString, QString> kOneCamera = {{QStringLiteral("cam-a"), QStringLiteral("Front")}};

// Pages of stackedLow and stackedWidget_2.
enum { HintPage, SnapshotPage, TakePage };
// These values are compared with what page() returns, so the enumerators must stay in the order of
// the form's pages.
enum { SquarePreviews, WidePreview };

// Finds a button by its object name in the form, so renaming a widget there breaks the tests that
// ask for it.
QPushButton *button(const MakeAvatarWidget &panel, const char *name)
{
    return child<QPushButton>(panel, name);
}

// Returns the picture the live camera label holds, by value, so that a label without one gives a
// null pixmap. A copy shares its cacheKey() with the original, which lets tests tell a new frame
// from the old one without comparing pixels.
QPixmap cameraFrame(const MakeAvatarWidget &panel)
{
    return child<QLabel>(panel, "label_6")->pixmap(Qt::ReturnByValue);
}

// The camera button of the panel's start page.
QPushButton *cameraButton(const MakeAvatarWidget &panel, AvatarType type)
{
    // Circle and square avatars share one start page, while the square cover has its own with
    // another camera button. No test asks this for the 16:9 cover, which opens directly on its
    // crop step.
    return button(panel, type == SquareCover ? "pushButton_Autodyne" : "pushButton_camera");
}

// Walks @p panel along @p path; returns false where a step did not come.
bool walk(MakeAvatarWidget &panel, AvatarType type, Path path)
{
    // Where a camera matters the device list is set before the click, because the click itself
    // decides between the error page and the live page. The list stays as set when the function
    // returns, so a test may change it afterwards.
    switch (path) {
    case Open:
        return true;
    case NoCamera:
        ZibCamera::setVirtualDevices({});
        cameraButton(panel, type)->click();
        return true;
    case LiveCamera:
        ZibCamera::setVirtualDevices(kOneCamera);
        cameraButton(panel, type)->click();
        return true;
    case Snapshot:
        ZibCamera::setVirtualDevices(kOneCamera);
        cameraButton(panel, type)->click();
        // The snapshot button is disabled until the first frame has come, and click() does nothing
        // on a disabled button. Without the wait the panel would stay in the live step and a later
        // check would fail for no visible reason.
        if (!QTest::qWaitFor([&] { return button(panel, "pushButton_retake")->isEnabled(); }))
            return false;
        button(panel, "pushButton_retake")->click();
        return true;
    case Library:
        // This reaches the library page only while the covers are still loading. Once the empty
        // test library has loaded, the same click is refused with a warning box, so no events may
        // be processed between building the panel and this click.
        button(panel, "pushButton_CoverLibrary")->click();
        return true;
    }
    // Reached only by a value outside the enumeration, which is possible because the tables hand
    // the path over as an int.
    return false;
}

// Counts the wheel events that reach the crop view's scene, i.e. got past the panel.
class WheelCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // QGraphicsView turns a wheel event on its viewport into this scene event. If the panel
        // takes the event at the viewport, the scene never sees one and the count stays 0.
        if (event->type() == QEvent::GraphicsSceneWheel)
            ++count;
        // Returning false only watches: the scene still handles the event as it would without the
        // filter.
        return false;
    }
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data() fills the table first, the
// slot of the same name then runs once per row, and cleanup() follows each run.
class TestMakeAvatarWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void stepTable_data();
    void stepTable();
    void backReturnsToStartOfType_data();
    void backReturnsToStartOfType();
    void wideCoverOpensOnCoverCrop();
    void okAndCancelOnlyEmit();
    void returnPressesFocusedButtonElseOk_data();
    void returnPressesFocusedButtonElseOk();
    void initDisplayReplacesFormTexts();

    void wheelConsumedOnlyInCropSteps_data();
    void wheelConsumedOnlyInCropSteps();
    void wheelOfANotchOrMoreIsOneStep_data();
    void wheelOfANotchOrMoreIsOneStep();

    void okAndSnapshotButtonColours_data();
    void okAndSnapshotButtonColours();

    void noCameraShowsErrorPageAndErrorButtonRetries();
    void defaultAvatarKeepsCircleOutlineWhole_data();
    void defaultAvatarKeepsCircleOutlineWhole();
    void errorIconStaysClearOfButtonAndTexts_data();
    void errorIconStaysClearOfButtonAndTexts();
    void cameraListFollowsIdentifiers();
    void cameraKeepsChosenDeviceWhenReopened();
    void unpluggingCamerasKeepsLiveStep();
    void pluggedCameraListShowsTheCameraThatDelivers();
    void takeRetakeTakeStopsAndRestartsFrames();
    void leavingLiveStepStopsCamera();
    void testPatternFramesReachLabelCropAndPreviews();
    void cameraFramesAreUsedInTheirOwnPixels();
    void liveStepLooksAsOverItsPages_data();
    void liveStepLooksAsOverItsPages();

    void emptyLibraryIsRefusedWithWarning();
    void loadedLibraryIsEntered();
    void setCoverReplacesDefaultCoverOfWideCoverOnly_data();
    void setCoverReplacesDefaultCoverOfWideCoverOnly();

private:
    // A member, so that the folder exists as long as the test object does. Panels built by any
    // test may read it, and it is removed from disk with the object.
    QTemporaryDir m_emptyLibrary;
};

void TestMakeAvatarWidget::initTestCase()
{
    // Sends the standard locations to test directories, so that settings or caches written during
    // the run stay apart from those of the user.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_emptyLibrary.isValid());
    // No test may depend on covers of the machine it runs on.
    IconGroupWidget::setPackageDirectory(m_emptyLibrary.path());
}

void TestMakeAvatarWidget::cleanup()
{
    // The device lists outlive the panels, so a camera left here would turn the next test's start
    // state into another one. Panels are locals of the test functions and are already destroyed
    // when this runs.
    ZibCamera::setVirtualDevices({});
    ZibCamera::setPipelineDevices({});
    // Each panel must have released its camera when it was destroyed. A count above 0 here names
    // the test that has just run, not a later one that would suffer from it.
    QCOMPARE(ZibCamera::capturingCount(), 0);
    // Warning boxes delete themselves once closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A panel, host or message box that survived its test would still be in this list. The
    // deferred deletions must have run before, or a box that was closed properly would count as a
    // leftover.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Holds one row for each type and step the paths can reach: four for each avatar type, five for
// the square cover and one for the 16:9 cover, 14 in all. The centre, low and previews columns are
// page numbers of the three stacks.
void TestMakeAvatarWidget::stepTable_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("path");
    QTest::addColumn<int>("centre");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("previews");
    // The Back column means visible, while the OK column after it means enabled: Back disappears
    // where there is nothing to go back to, whereas OK is only greyed out.
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("snapshotButton");
    QTest::addColumn<bool>("zoomBar");
    QTest::addColumn<bool>("viewEnabled");

    // Both avatar types must agree in every step, so one loop writes the same expectations for
    // each and only the row name differs.
    for (AvatarType type : {CircleAvatar, SquareAvatar}) {
        const char *name = type == CircleAvatar ? "circle" : "square";
        QTest::addRow("%s: 0 start", name)
            << int(type) << int(Open) << int(StartPage) << int(HintPage) << int(SquarePreviews)
            << false << false << false << false << true;
        QTest::addRow("%s: 1 camera error", name)
            << int(type) << int(NoCamera) << int(ErrorPage) << int(HintPage) << int(SquarePreviews)
            << true << false << false << false << true;
        // The live step is the one state in which the crop view is disabled. The wheel test relies
        // on this when it decides whether the scene can receive an event.
        QTest::addRow("%s: 2 live camera", name)
            << int(type) << int(LiveCamera) << int(CameraPage) << int(SnapshotPage)
            << int(SquarePreviews) << true << false << true << false << false;
        QTest::addRow("%s: 3 snapshot crop", name)
            << int(type) << int(Snapshot) << int(CropPage) << int(TakePage) << int(SquarePreviews)
            << true << true << false << true << true;
    }
    QTest::newRow("square cover: 6 start")
        << int(SquareCover) << int(Open) << int(CoverStartPage) << int(HintPage)
        << int(SquarePreviews) << false << false << false << false << true;
    QTest::newRow("square cover: 1 camera error")
        << int(SquareCover) << int(NoCamera) << int(ErrorPage) << int(HintPage)
        << int(SquarePreviews) << true << false << false << false << true;
    QTest::newRow("square cover: 2 live camera")
        << int(SquareCover) << int(LiveCamera) << int(CameraPage) << int(SnapshotPage)
        << int(SquarePreviews) << true << false << true << false << false;
    QTest::newRow("square cover: 3 snapshot crop")
        << int(SquareCover) << int(Snapshot) << int(CropPage) << int(TakePage)
        << int(SquarePreviews) << true << true << false << true << true;
    // OK stays off on entering the library, because no cover has been picked yet.
    // loadedLibraryIsEntered() shows the pick that turns it on.
    QTest::newRow("square cover: 7 library")
        << int(SquareCover) << int(Library) << int(LibraryPage) << int(HintPage)
        << int(SquarePreviews) << true << false << false << false << true;
    // The 16:9 cover has a default picture to crop from the start, so OK is enabled at once and
    // there is no Back button, since no earlier step exists.
    QTest::newRow("wide cover: 8 cover crop")
        << int(WideCover) << int(Open) << int(CropPage) << int(TakePage) << int(WidePreview)
        << false << true << false << true << true;
}

void TestMakeAvatarWidget::stepTable()
{
    QFETCH(int, type);
    QFETCH(int, path);
    QFETCH(int, centre);
    QFETCH(int, low);
    QFETCH(int, previews);
    QFETCH(bool, back);
    QFETCH(bool, ok);
    QFETCH(bool, snapshotButton);
    QFETCH(bool, zoomBar);
    QFETCH(bool, viewEnabled);

    MakeAvatarWidget panel(nullptr, AvatarType(type));
    // isVisible() is false for all children of a window that is not shown, so the panel has to be
    // shown before any button is asked whether it is visible.
    panel.show();
    QVERIFY(walk(panel, AvatarType(type), Path(path)));

    QCOMPARE(page(panel, "stackedCenter"), centre);
    QCOMPARE(page(panel, "stackedLow"), low);
    QCOMPARE(page(panel, "stackedWidget_2"), previews);
    QCOMPARE(button(panel, "pushButton_back")->isVisible(), back);
    QCOMPARE(button(panel, "pushButton_ok")->isEnabled(), ok);
    QCOMPARE(button(panel, "pushButton_retake")->isVisible(), snapshotButton);
    // The four controls of the zoom bar are checked one by one although they share an expectation,
    // so that hiding a single one of them is noticed as well.
    QCOMPARE(button(panel, "pushButton_take")->isVisible(), zoomBar);
    QCOMPARE(child<QSlider>(panel, "horizontalSlider")->isVisible(), zoomBar);
    QCOMPARE(button(panel, "pushButton_zoomin")->isVisible(), zoomBar);
    QCOMPARE(button(panel, "pushButton_zoomout")->isVisible(), zoomBar);
    QCOMPARE(child(panel, "graphicsView")->isEnabled(), viewEnabled);
    if (zoomBar) {
        // Each crop step starts from the fitted scale with the full zoom range.
        const QSlider *slider = child<QSlider>(panel, "horizontalSlider");
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 20);
        QCOMPARE(slider->value(), 0);
        // The same button does two things and is labelled to match: after a snapshot it returns to
        // the live camera, while on the 16:9 cover it opens a file dialog for another picture.
        const QString caption = button(panel, "pushButton_take")->text();
        // The module's own English words: the test installs no catalogue.
        QCOMPARE(caption, QLatin1String(centre == CropPage && previews == WidePreview
                                            ? "New cover"
                                            : "Retake"));
    }
}

// Three types with three paths each, plus the library of the square cover, give ten rows. The 16:9
// cover is left out because its opening step shows no Back button.
void TestMakeAvatarWidget::backReturnsToStartOfType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("path");
    QTest::addColumn<int>("startPage");

    const struct
    {
        const char *name;
        AvatarType type;
        int startPage;
    } types[] = {{"circle", CircleAvatar, StartPage},
                 {"square", SquareAvatar, StartPage},
                 {"square cover", SquareCover, CoverStartPage}};
    for (const auto &t : types) {
        QTest::addRow("%s from camera error", t.name)
            << int(t.type) << int(NoCamera) << t.startPage;
        QTest::addRow("%s from live camera", t.name)
            << int(t.type) << int(LiveCamera) << t.startPage;
        QTest::addRow("%s from snapshot crop", t.name)
            << int(t.type) << int(Snapshot) << t.startPage;
    }
    QTest::newRow("square cover from library")
        << int(SquareCover) << int(Library) << int(CoverStartPage);
}

// After Back the panel must look as it did when constructed, so the expectations here are those of
// the start rows in stepTable_data().
void TestMakeAvatarWidget::backReturnsToStartOfType()
{
    QFETCH(int, type);
    QFETCH(int, path);
    QFETCH(int, startPage);

    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    QVERIFY(walk(panel, AvatarType(type), Path(path)));
    // click() also works on a hidden button as long as it is enabled. Without this check the test
    // would pass in a step where the user could not find the button.
    QVERIFY(button(panel, "pushButton_back")->isVisible());
    button(panel, "pushButton_back")->click();

    QCOMPARE(page(panel, "stackedCenter"), startPage);
    QCOMPARE(page(panel, "stackedLow"), int(HintPage));
    QCOMPARE(page(panel, "stackedWidget_2"), int(SquarePreviews));
    QVERIFY(!button(panel, "pushButton_back")->isVisible());
    QVERIFY(!button(panel, "pushButton_ok")->isEnabled());
}

void TestMakeAvatarWidget::wideCoverOpensOnCoverCrop()
{
    MakeAvatarWidget panel(nullptr, WideCover);
    panel.show();
    const auto *view = child<QGraphicsView>(panel, "graphicsView");
    // The view is 298 × 169, one pixel more on each side than the 296 × 167 window the picture has
    // to cover.
    QCOMPARE(view->size(), QSize(298, 169));
    // The built-in 300 × 169 default cover covers the 296 × 167 window by its height.
    QCOMPARE(view->sceneRect(), QRectF(0, 0, 300, 169));
    // The larger of the two ratios is needed to leave no gap: 296 / 300 is about 0.9867 and 167 /
    // 169 about 0.9882. With the second one the width becomes about 296.4, just over the 296
    // needed. The smaller ratio would leave the height short.
    QVERIFY2(qFuzzyCompare(view->transform().m11(), 167.0 / 169),
             qPrintable(QString::number(view->transform().m11())));
    QVERIFY(qFuzzyCompare(view->transform().m22(), 167.0 / 169));
}

void TestMakeAvatarWidget::okAndCancelOnlyEmit()
{
    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    // The snapshot step is used because OK is enabled there; on the start page a click on it would
    // emit nothing.
    QVERIFY(walk(panel, SquareAvatar, Snapshot));
    QSignalSpy ok(&panel, &MakeAvatarWidget::clickBtnOk);
    QSignalSpy cancel(&panel, &MakeAvatarWidget::clickBtnCancel);

    button(panel, "pushButton_ok")->click();
    button(panel, "pushButton_ok")->click();
    QCOMPARE(ok.count(), 2);
    QCOMPARE(cancel.count(), 0);
    button(panel, "pushButton_cancel")->click();
    QCOMPARE(cancel.count(), 1);
    QCOMPARE(ok.count(), 2);

    // The panel neither closes nor leaves its step after either button, and OK can be pressed
    // again. What happens with the picture and the window is up to whoever receives the signals.
    QVERIFY(panel.isVisible());
    QCOMPARE(page(panel, "stackedCenter"), int(CropPage));
    QVERIFY(button(panel, "pushButton_ok")->isEnabled());
}

// A row puts the panel into a step, gives one widget the focus and says what a single key press
// must do. The words "page" and "nothing" are not tested by name: they follow from no signal, no
// file dialog and the expected centre page.
void TestMakeAvatarWidget::returnPressesFocusedButtonElseOk_data()
{
    QTest::addColumn<bool>("dialog"); // the host puts the panel into a dialog, else a window
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("path");
    QTest::addColumn<bool>("camera");     // a camera is there when Return is pressed
    QTest::addColumn<QString>("focused"); // empty: no widget has the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("pressed"); // "ok", "cancel", "file dialog", "page", "larger",
                                          // "smaller" or "nothing"
    QTest::addColumn<int>("page");        // the centre page afterwards

    const int ret = Qt::Key_Return;
    // Return presses the focused button, as everywhere on the desktop.
    QTest::newRow("start, local") << true << int(SquareAvatar) << int(Open) << false
                                  << "pushButton_local" << ret << "file dialog" << int(StartPage);
    QTest::newRow("start, camera, none there")
        << true << int(SquareAvatar) << int(Open) << false << "pushButton_camera" << ret << "page"
        << int(ErrorPage);
    // The walk ends on the error page with no camera present. The camera column then plugs one in
    // before the key is sent, so the same button now leads to the live step.
    QTest::newRow("camera error, retry with a camera there")
        << true << int(SquareAvatar) << int(NoCamera) << true << "pushButton_error" << ret << "page"
        << int(CameraPage);
    QTest::newRow("camera error, Back") << true << int(SquareAvatar) << int(NoCamera) << false
                                        << "pushButton_back" << ret << "page" << int(StartPage);
    QTest::newRow("cover start, local")
        << true << int(SquareCover) << int(Open) << false << "pushButton_LoadImage" << ret
        << "file dialog" << int(CoverStartPage);
    QTest::newRow("cover start, camera, none there")
        << true << int(SquareCover) << int(Open) << false << "pushButton_Autodyne" << ret << "page"
        << int(ErrorPage);
    // The camera must stay plugged in here, because the test sets the device list again after the
    // walk and then waits for the first frame before it can press the snapshot button.
    QTest::newRow("live camera, snapshot") << true << int(CircleAvatar) << int(LiveCamera) << true
                                           << "pushButton_retake" << ret << "page" << int(CropPage);
    QTest::newRow("snapshot, retake") << true << int(CircleAvatar) << int(Snapshot) << true
                                      << "pushButton_take" << ret << "page" << int(CameraPage);
    QTest::newRow("snapshot, Back") << true << int(CircleAvatar) << int(Snapshot) << true
                                    << "pushButton_back" << ret << "page" << int(StartPage);
    QTest::newRow("snapshot, Cancel") << true << int(CircleAvatar) << int(Snapshot) << true
                                      << "pushButton_cancel" << ret << "cancel" << int(CropPage);
    QTest::newRow("snapshot, OK") << true << int(CircleAvatar) << int(Snapshot) << true
                                  << "pushButton_ok" << ret << "ok" << int(CropPage);
    QTest::newRow("16:9 cover, another file")
        << true << int(WideCover) << int(Open) << false << "pushButton_take" << ret << "file dialog"
        << int(CropPage);
    // Here pushButton_zoomout moves the slider up by one and pushButton_zoomin moves it down by
    // one, so "larger" belongs to the former.
    QTest::newRow("16:9 cover, larger") << true << int(WideCover) << int(Open) << false
                                        << "pushButton_zoomout" << ret << "larger" << int(CropPage);
    QTest::newRow("16:9 cover, smaller")
        << true << int(WideCover) << int(Open) << false << "pushButton_zoomin" << ret << "smaller"
        << int(CropPage);
    QTest::newRow("16:9 cover, Cancel") << true << int(WideCover) << int(Open) << false
                                        << "pushButton_cancel" << ret << "cancel" << int(CropPage);
    QTest::newRow("16:9 cover, Cancel by the keypad's Enter")
        << true << int(WideCover) << int(Open) << false << "pushButton_cancel" << int(Qt::Key_Enter)
        << "cancel" << int(CropPage);
    // Elsewhere in a host's dialog Return answers OK, where OK can be pressed.
    QTest::newRow("start, OK off") << true << int(SquareAvatar) << int(Open) << false << "" << ret
                                   << "nothing" << int(StartPage);
    QTest::newRow("snapshot, nothing focused")
        << true << int(CircleAvatar) << int(Snapshot) << true << "" << ret << "ok" << int(CropPage);
    QTest::newRow("16:9 cover, crop view focused")
        << true << int(WideCover) << int(Open) << false << "graphicsView" << ret << "ok"
        << int(CropPage);
    // A host's window has no default button: a focused one is pressed all the same.
    QTest::newRow("window, 16:9 cover, Cancel")
        << false << int(WideCover) << int(Open) << false << "pushButton_cancel" << ret << "cancel"
        << int(CropPage);
    QTest::newRow("window, start, local")
        << false << int(SquareAvatar) << int(Open) << false << "pushButton_local" << ret
        << "file dialog" << int(StartPage);
    // The counterpart of the dialog rows: with no button focused, a plain window does not answer
    // OK to Return, although OK is enabled in this step.
    QTest::newRow("window, 16:9 cover, nothing focused")
        << false << int(WideCover) << int(Open) << false << "" << ret << "nothing" << int(CropPage);
}

void TestMakeAvatarWidget::returnPressesFocusedButtonElseOk()
{
    QFETCH(bool, dialog);
    QFETCH(int, type);
    QFETCH(int, path);
    QFETCH(bool, camera);
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(QString, pressed);
    // This local variable hides the page() function for the rest of the test, so the current page
    // is read through centrePage().
    QFETCH(int, page);

    std::unique_ptr<QWidget> host(dialog ? new QDialog : new QWidget);
    auto *layout = new QVBoxLayout(host.get());
    // Created without a parent, the panel gets the host as its parent when the layout takes it in.
    // The host then deletes it, so the raw pointer must not be deleted here.
    auto *panel = new MakeAvatarWidget(nullptr, AvatarType(type));
    layout->addWidget(panel);
    host->show();
    // hasFocus() is true only inside the active window, so without activation and the wait below
    // the focus checks would fail.
    host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(host.get()));
    QVERIFY(walk(*panel, AvatarType(type), Path(path)));
    // The walk has set the devices it needed to reach its step. They are replaced only now, so
    // that a camera can appear or vanish between reaching the step and pressing the key.
    ZibCamera::setVirtualDevices(camera ? kOneCamera : std::map<QString, QString>());
    QSlider *slider = child<QSlider>(*panel, "horizontalSlider");
    // At its minimum of 0 the slider could not show a step down. The value 5 leaves room both
    // ways; outside the crop step the slider is left alone.
    if (centrePage(*panel) == CropPage)
        slider->setValue(5);
    const int value = slider->value();
    // The spies start after the walk, so they count only what the key press causes.
    QSignalSpy ok(panel, &MakeAvatarWidget::clickBtnOk);
    QSignalSpy cancel(panel, &MakeAvatarWidget::clickBtnCancel);
    ModalAnswers::DialogSeen seen;
    // Set up before the key is sent, because a modal dialog can hold the key press until something
    // answers it. The QPointer turns null if the timer is deleted earlier, which keeps the later
    // delete valid in both cases.
    QPointer<QTimer> answerer = ModalAnswers::answerFileDialog(QString(), &seen);

    // With no widget focused the key goes to the host itself, which is where a dialog looks for
    // its default button.
    QWidget *target = host.get();
    if (focused.isEmpty()) {
        // Shown, a dialog gives the focus to its first button, which Return would press.
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
    } else {
        target = child(*panel, focused.toLatin1().constData());
        // The snapshot button can be pressed once the first frame has come.
        QTRY_VERIFY(target->isEnabled());
        target->setFocus();
        QVERIFY(target->hasFocus());
    }
    // The key is sent straight to the target. A widget that does not use it ignores the event, and
    // Qt passes it on to the parents, which is how Return on the crop view can still reach the
    // dialog.
    QTest::keyClick(target, Qt::Key(key));
    if (pressed == QLatin1String("file dialog"))
        QTRY_VERIFY(seen.shown);
    delete answerer;

    // Every outcome is checked in each row, not just the expected one. A press that cancels and
    // also opens a dialog, for example, fails here even though the cancel count is right.
    QCOMPARE(seen.shown, pressed == QLatin1String("file dialog"));
    QCOMPARE(ok.count(), pressed == QLatin1String("ok") ? 1 : 0);
    QCOMPARE(cancel.count(), pressed == QLatin1String("cancel") ? 1 : 0);
    QCOMPARE(centrePage(*panel), page);
    if (page == CropPage) {
        // From 5, "larger" must give 6 and "smaller" 4, while OK, Cancel and an answered file
        // dialog leave 5. A row that comes from the live step has no 5 set and must keep the value
        // read before the key.
        QCOMPARE(slider->value(), value + (pressed == QLatin1String("larger")    ? 1
                                           : pressed == QLatin1String("smaller") ? -1
                                                                                 : 0));
    }
}

// The panel is never shown in this test, so all texts must already be in place when the
// constructor returns. A row names a widget, the text it has in the form and the identifier of the
// text that must replace it.
void TestMakeAvatarWidget::initDisplayReplacesFormTexts()
{
    MakeAvatarWidget panel(nullptr, SquareCover);
    const struct
    {
        const char *object;
        const char *formText;
        const char *id;
    } texts[] = {
        {"pushButton_local", "Local image", "ID_MakeAvatar_Local"},
        {"pushButton_camera", "Autodyne", "ID_Camera_Selfie"},
        {"pushButton_error", "Autodyne", "ID_Camera_Selfie"},
        {"label_desc", "Choose a local picture or use the camera to take",
         "ID_MakeAvatar_ChooseLocalOrCameraTake"},
        {"label_error_desc1", "TextLabel", "ID_MakeAvatar_CameraOpenFailed"},
        {"label_error_desc2", "TextLabel", "ID_MakeAvatar_CheckYouDevic"},
        {"label_preview_desc", "avatar preview", "ID_MakeAvatar_AvatarPreview"},
        {"label_5", "camera:", "ID_MakeAvatar_Carema"},
        {"pushButton_retake", "PushButton", "ID_MakeAvatar_Take"},
        {"pushButton_back", "back", "ID_back"},
        {"pushButton_ok", "ok", "ID_ok"},
        {"pushButton_cancel", "cancel", "ID_cancel"},
    };
    for (const auto &t : texts) {
        QWidget *widget = child(panel, t.object);
        // The rows mix buttons and labels, which have no common base class with a text() method.
        // Both offer a property of that name, so it is read by name.
        const QString text = widget->property("text").toString();
        QVERIFY2(text != QLatin1String(t.formText), t.object);
        QCOMPARE(text, qtTrId(t.id));
    }
    // The snapshot button starts out disabled, before any camera has been opened; a frame is what
    // enables it.
    QVERIFY(!button(panel, "pushButton_retake")->isEnabled());
    // The hint is the catalogue's text as it stands, with nothing added.
    QCOMPARE(child<QLabel>(panel, "label_3")->text(), qtTrId("ID_MakeAvatar_OnlySupport"));

    // The cover start page and the preview captions keep the form's own English.
    QCOMPARE(button(panel, "pushButton_LoadImage")->text(), QStringLiteral("Local image"));
    QCOMPARE(button(panel, "pushButton_Autodyne")->text(), QStringLiteral("Autodyne"));
    QCOMPARE(button(panel, "pushButton_CoverLibrary")->text(), QStringLiteral("Cover Library"));
    QCOMPARE(child<QLabel>(panel, "label_2")->text(), QStringLiteral("40px * 40px"));
    QCOMPARE(child<QLabel>(panel, "label_4")->text(), QStringLiteral("80px * 80px"));
    QCOMPARE(child<QLabel>(panel, "label_7")->text(), QStringLiteral("avatar preview"));
    QCOMPARE(child<QLabel>(panel, "label_9")->text(), QStringLiteral("160px * 90px"));
    // Measured on a panel that was never shown, so the size is already settled by construction.
    QCOMPARE(panel.size(), QSize(566, 509));
}

void TestMakeAvatarWidget::wheelConsumedOnlyInCropSteps_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("path");
    QTest::addColumn<bool>("cropStep");

    QTest::newRow("0 start") << int(SquareAvatar) << int(Open) << false;
    QTest::newRow("1 camera error") << int(SquareAvatar) << int(NoCamera) << false;
    QTest::newRow("2 live camera") << int(CircleAvatar) << int(LiveCamera) << false;
    QTest::newRow("3 snapshot crop") << int(CircleAvatar) << int(Snapshot) << true;
    QTest::newRow("6 cover start") << int(SquareCover) << int(Open) << false;
    QTest::newRow("7 library") << int(SquareCover) << int(Library) << false;
    QTest::newRow("8 cover crop") << int(WideCover) << int(Open) << true;
}

// Turns the wheel by one notch over the crop view and checks both sides: whether the slider moved
// and whether the event went on to the scene.
void TestMakeAvatarWidget::wheelConsumedOnlyInCropSteps()
{
    QFETCH(int, type);
    QFETCH(int, path);
    QFETCH(bool, cropStep);

    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    QVERIFY(walk(panel, AvatarType(type), Path(path)));
    auto *view = child<QGraphicsView>(panel, "graphicsView");
    QSlider *slider = child<QSlider>(panel, "horizontalSlider");
    // The range and value are set by hand so that a slider moved in a step without zooming would
    // show it. Starting from 5, a move in either direction would be possible.
    slider->setRange(0, 20);
    slider->setValue(5);
    // Declared after the panel and therefore destroyed before it. Qt drops a destroyed filter
    // object by itself, so the scene is not left calling it.
    WheelCounter counter;
    view->scene()->installEventFilter(&counter);

    sendWheel(view->viewport(), 120);
    // One notch moves the slider from 5 to 6 in a crop step, and the scene must then get nothing,
    // or the view would act on the same turn a second time.
    QCOMPARE(slider->value(), cropStep ? 6 : 5);
    // The live step disables the view, so there the event goes nowhere either way.
    if (view->isEnabled())
        QCOMPARE(counter.count, cropStep ? 0 : 1);

    // A left release over a crop window ends a drag: the previews are made afresh, even when
    // nothing moved.
    if (cropStep) {
        const auto *preview =
            child<QLabel>(panel, type == WideCover ? "label_preview_cover" : "label_preview_large");
        // cacheKey() changes when the label gets a newly made pixmap, even if all pixels are
        // equal. That is what proves a refresh here, since nothing has been dragged.
        const qint64 before = preview->pixmap(Qt::ReturnByValue).cacheKey();
        QTest::mouseRelease(view->viewport(), Qt::LeftButton);
        QVERIFY(preview->pixmap(Qt::ReturnByValue).cacheKey() != before);
    }
}

void TestMakeAvatarWidget::wheelOfANotchOrMoreIsOneStep_data()
{
    // Turns are in Qt's unit of an eighth of a degree, in which a usual wheel notch is 120. The
    // test starts at 10, so 11 means one step larger, 9 one step smaller and 10 no step.
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("sideways");
    QTest::addColumn<int>("expected");

    QTest::newRow("one notch away: larger") << 120 << 0 << 11;
    // Less than a notch waits for more; both crop views' tests add such turns up.
    QTest::newRow("tiny turn away: no step yet") << 1 << 0 << 10;
    // Ten notches in a single event still move the slider by one, so a fast turn does not jump
    // through the range.
    QTest::newRow("ten notches away") << 1200 << 0 << 11;
    QTest::newRow("one notch towards: smaller") << -120 << 0 << 9;
    QTest::newRow("ten notches towards") << -1200 << 0 << 9;
    // With no turn away or towards the user, a sideways turn counts as a step smaller, although
    // its value is positive.
    QTest::newRow("sideways only: smaller") << 0 << 120 << 9;
    // A touchpad gesture begins and ends with events that turn nothing.
    QTest::newRow("no turn at all: no step") << 0 << 0 << 10;
}

void TestMakeAvatarWidget::wheelOfANotchOrMoreIsOneStep()
{
    QFETCH(int, delta);
    QFETCH(int, sideways);
    QFETCH(int, expected);

    // This type opens directly in a crop step, so no camera or frame is needed to have a slider
    // that follows the wheel.
    MakeAvatarWidget panel(nullptr, WideCover);
    panel.show();
    QPushButton *larger = button(panel, "pushButton_zoomout");
    // Ten clicks bring the slider from 0 to 10, the middle of its range of 0 to 20. A wrong step
    // of up to ten notches in either direction would therefore show and not be cut off at an end.
    for (int i = 0; i < 10; ++i)
        larger->click();
    QSlider *slider = child<QSlider>(panel, "horizontalSlider");
    QCOMPARE(slider->value(), 10);

    sendWheel(child<QGraphicsView>(panel, "graphicsView")->viewport(), delta, sideways);
    QCOMPARE(slider->value(), expected);
}

void TestMakeAvatarWidget::okAndSnapshotButtonColours_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("path");
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("disabled OK") << int(SquareAvatar) << int(Open) << QByteArray("pushButton_ok")
                                 << QColor(0x98, 0xCB, 0xBB);
    QTest::newRow("enabled OK") << int(WideCover) << int(Open) << QByteArray("pushButton_ok")
                                << QColor(0x00, 0x92, 0x65);
    QTest::newRow("snapshot button before a frame")
        << int(SquareAvatar) << int(LiveCamera) << QByteArray("pushButton_retake")
        << QColor(0xA6, 0xAC, 0xBB);
}

void TestMakeAvatarWidget::okAndSnapshotButtonColours()
{
    QFETCH(int, type);
    QFETCH(int, path);
    QFETCH(QByteArray, object);
    QFETCH(QColor, colour);

    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    // Grabbed before any event is processed, so the live step has had no frame yet.
    QVERIFY(walk(panel, AvatarType(type), Path(path)));
    QPushButton *target = button(panel, object.constData());
    // grab() paints the button with its style sheet into a pixmap at once, so no event loop has to
    // run and no frame can arrive in between.
    const QImage image = target->grab().toImage();
    // Above the caption, clear of the rounded corners and the border.
    const QRgb pixel = image.pixel(image.width() / 2, 3);
    // The small tolerance allows for rounding while painting. On failure the message names the
    // colour that was found.
    QVERIFY2(PixelHelpers::near(QColor(pixel), colour, 2), qPrintable(QColor(pixel).name()));
}

void TestMakeAvatarWidget::noCameraShowsErrorPageAndErrorButtonRetries()
{
    // Once the device monitor has looked, a machine without a webcam lists nothing.
    QVERIFY(GstCameraRegistry::instance().waitUntilReady(60000));
    // With no virtual devices set, a real webcam would be listed and the camera button would open
    // it. The error page would then never appear, so the test is skipped on such a machine.
    if (!ZibCamera(LocalPreviewChannel, false).getDeviceList().empty())
        QSKIP("this machine has a camera");
    MakeAvatarWidget panel(nullptr, CircleAvatar);
    panel.show();
    QVERIFY(walk(panel, CircleAvatar, NoCamera));
    QCOMPARE(page(panel, "stackedCenter"), int(ErrorPage));
    const auto *icon = panel.findChild<QLabel *>(QStringLiteral("label_error_icon"));
    QVERIFY(icon);
    QCOMPARE(icon->size(), QSize(18, 18));
    QVERIFY(icon->isVisible());

    // Still no camera: the page is seen to look for one, then says again that there is none.
    auto *failure = child<QLabel>(panel, "label_error_desc1");
    QCOMPARE(failure->text(), qtTrId("ID_MakeAvatar_CameraOpenFailed"));
    // The state of looking must be visible as soon as click() returns: button off, another text,
    // no icon. These checks come before any event is processed, as the search may end as soon as
    // the event loop runs.
    button(panel, "pushButton_error")->click();
    QCOMPARE(page(panel, "stackedCenter"), int(ErrorPage));
    QVERIFY(!button(panel, "pushButton_error")->isEnabled());
    QCOMPARE(failure->text(), QStringLiteral("Looking for a camera…"));
    QVERIFY(!icon->isVisible());
    // The button becoming enabled again marks the end of the search. The text and the icon are
    // only compared after that, when the page has its failure state back.
    QTRY_VERIFY(button(panel, "pushButton_error")->isEnabled());
    QCOMPARE(page(panel, "stackedCenter"), int(ErrorPage));
    QCOMPARE(failure->text(), qtTrId("ID_MakeAvatar_CameraOpenFailed"));
    QCOMPARE(child<QLabel>(panel, "label_error_desc2")->text(),
             qtTrId("ID_MakeAvatar_CheckYouDevic"));
    QVERIFY(icon->isVisible());

    // Back while it looks: the start page stays, and the error page is whole again next time.
    button(panel, "pushButton_error")->click();
    button(panel, "pushButton_back")->click();
    // The enabled state can be read although the button's page is hidden, so it still tells when
    // the search has ended. Only then is it certain that its end did not switch the page.
    QTRY_VERIFY(button(panel, "pushButton_error")->isEnabled());
    QCOMPARE(page(panel, "stackedCenter"), int(StartPage));
    QCOMPARE(failure->text(), qtTrId("ID_MakeAvatar_CameraOpenFailed"));
    QVERIFY(walk(panel, CircleAvatar, NoCamera));
    QCOMPARE(page(panel, "stackedCenter"), int(ErrorPage));

    // A camera plugged in meanwhile: the error button opens it as the camera button does.
    ZibCamera::setVirtualDevices(kOneCamera);
    // With a camera listed there is no search in between: the live page must be up when click()
    // returns, while the first frame may take a little longer.
    button(panel, "pushButton_error")->click();
    QCOMPARE(page(panel, "stackedCenter"), int(CameraPage));
    QTRY_VERIFY(!cameraFrame(panel).isNull());
    QCOMPARE(cameraFrame(panel).size(), QSize(300, 300));
    QVERIFY(button(panel, "pushButton_retake")->isEnabled());
}

void TestMakeAvatarWidget::defaultAvatarKeepsCircleOutlineWhole_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<double>("ratio");
    // The sides are those named in the panel's two square preview captions. At ratio 2 the
    // pictures are 80 and 160 device pixels wide, so the outline is checked at 40, 80 and 160
    // pixels.
    for (const double ratio : {1.0, 2.0}) {
        for (const int side : {40, 80})
            QTest::addRow("%d at ratio %g", side, ratio) << side << ratio;
    }
}

void TestMakeAvatarWidget::defaultAvatarKeepsCircleOutlineWhole()
{
    QFETCH(int, side);
    QFETCH(double, ratio);

    // Someone without an avatar of their own: the previews show the default silhouette.
    ZibEngine::CoreEngine::instance()->setCurrentUserId(Q_UINT64_C(77000077));
    const QPixmap avatar = AvatarManager::instance().getUserAvatar(AvatarManager::kCurrentUser);
    // Set back before the first check, because a failing QCOMPARE returns from the test at once.
    // The engine is shared by all tests and would otherwise keep this user.
    ZibEngine::CoreEngine::instance()->setCurrentUserId(0);
    const QPixmap preview = PreviewShaper::circle(avatar, QSize(side, side), ratio);
    // The pixmap's size is in device pixels: a side of 40 at ratio 2 must give 80 × 80.
    QCOMPARE(preview.size(), QSize(side, side) * ratio);
    // As the white panel shows it, in device pixels.
    QImage devicePixels = preview.toImage();
    // With its ratio still at 2, drawImage() would draw the picture at half size and the outline
    // would lie elsewhere. At 1, each image pixel lands on one pixel of the white image.
    devicePixels.setDevicePixelRatio(1);
    QImage shown(preview.size(), QImage::Format_RGB32);
    shown.fill(Qt::white);
    QPainter painter(&shown);
    painter.drawImage(0, 0, devicePixels);
    painter.end();

    // One device pixel inside the circle's edge, all round, the grey ground and never the white
    // shoulders: else the circle's outline vanishes into the panel there.
    const double radius = shown.width() / 2.0;
    // Steps of two degrees give 180 points around the circle, so a gap at the shoulders cannot
    // hide between a few chosen angles.
    for (int degrees = 0; degrees < 360; degrees += 2) {
        const double angle = qDegreesToRadians(double(degrees));
        // For a side of 40 at ratio 1 the radius is 20 and the points lie 18.5 from the centre. At
        // 0° the column is int(38.5) = 38, with 39 the last one; at 180° it is int(1.5) = 1, with
        // 0 the first.
        const QPoint at(int(radius + (radius - 1.5) * std::cos(angle)),
                        int(radius + (radius - 1.5) * std::sin(angle)));
        // White gives 255 here, so a limit of 225 demands a tone clearly darker than the panel
        // while leaving room for the soft edge of the circle.
        const int grey = qGray(shown.pixel(at));
        QVERIFY2(grey < 225, qPrintable(QStringLiteral("%1°: grey %2").arg(degrees).arg(grey)));
    }
}

void TestMakeAvatarWidget::errorIconStaysClearOfButtonAndTexts_data()
{
    QTest::addColumn<QString>("failure");
    // Empty: the panel's own text. The long one leaves no room beside it, as a wordier
    // catalogue may.
    QTest::newRow("own text") << QString();
    QTest::newRow("text as wide as the page")
        << QStringLiteral("Die Kamera konnte nicht geöffnet werden, bitte prüfen");
}

void TestMakeAvatarWidget::errorIconStaysClearOfButtonAndTexts()
{
    QFETCH(QString, failure);
    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    QVERIFY(walk(panel, SquareAvatar, NoCamera));
    QCOMPARE(centrePage(panel), int(ErrorPage));
    auto *desc1 = child<QLabel>(panel, "label_error_desc1");
    if (!failure.isEmpty())
        desc1->setText(failure);
    // Lets the posted layout events run, so that the geometries read below belong to the new text
    // and not to the one it replaced.
    QCoreApplication::processEvents();

    const QWidget *icon = child(panel, "label_error_icon");
    // geometry() is relative to the parent widget. The comparisons below therefore hold only while
    // the icon, the button and both labels are children of this same page.
    const QWidget *errorPage = icon->parentWidget();
    QVERIFY(icon->isVisible());
    QVERIFY2(errorPage->rect().contains(icon->geometry()), "icon leaves its page");
    QVERIFY2(!icon->geometry().intersects(button(panel, "pushButton_error")->geometry()),
             "icon covers the camera button");
    for (const char *name : {"label_error_desc1", "label_error_desc2"}) {
        const auto *label = child<QLabel>(panel, name);
        // Where the centred text itself is drawn, not the label's whole rectangle.
        const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
        // Half the unused width lies left of a centred text: in a label 300 wide, a text of 100
        // starts 100 from its left edge. A text wider than its label gives a negative offset and
        // so reaches out on both sides.
        const QRect text(label->x() + (label->width() - textWidth) / 2, label->y(), textWidth,
                         label->height());
        QVERIFY2(!icon->geometry().intersects(text), name);
    }
}

void TestMakeAvatarWidget::cameraListFollowsIdentifiers()
{
    // Identifiers sort in the opposite order to the names; the camera starts on no device.
    ZibCamera::setVirtualDevices({{QStringLiteral("b-cam"), QStringLiteral("Alpha")},
                                  {QStringLiteral("a-cam"), QStringLiteral("Zulu")}});
    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    button(panel, "pushButton_camera")->click();

    auto *cameras = child<QComboBox>(panel, "comboBox_camera");
    // Index 0 must be a-cam, shown as "Zulu". A list sorted by name would put "Alpha" first, and
    // one that swapped name and identifier would fail on the item data.
    QCOMPARE(cameras->count(), 2);
    QCOMPARE(cameras->itemText(0), QStringLiteral("Zulu"));
    QCOMPARE(cameras->itemData(0).toString(), QStringLiteral("a-cam"));
    QCOMPARE(cameras->itemText(1), QStringLiteral("Alpha"));
    QCOMPARE(cameras->itemData(1).toString(), QStringLiteral("b-cam"));
    // The camera was moved to the smallest identifier: it delivers, and the list shows it.
    QCOMPARE(cameras->currentIndex(), 0);
    // A frame must arrive without the user touching the list, although the camera began on no
    // device.
    QTRY_VERIFY(!cameraFrame(panel).isNull());
}

void TestMakeAvatarWidget::cameraKeepsChosenDeviceWhenReopened()
{
    ZibCamera::setVirtualDevices({{QStringLiteral("a-cam"), QStringLiteral("First")},
                                  {QStringLiteral("b-cam"), QStringLiteral("Second")}});
    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    button(panel, "pushButton_camera")->click();
    auto *cameras = child<QComboBox>(panel, "comboBox_camera");
    QCOMPARE(cameras->currentIndex(), 0);

    // Choosing an entry moves the panel's camera to that device. Back stops the camera but must
    // not make it forget the choice, which is why the same panel is opened again below.
    cameras->setCurrentIndex(1);
    button(panel, "pushButton_back")->click();
    button(panel, "pushButton_camera")->click();
    // The list is filled afresh from the first camera, then follows the camera's own device.
    QCOMPARE(cameras->count(), 2);
    QCOMPARE(cameras->currentData().toString(), QStringLiteral("b-cam"));
    QTRY_VERIFY(!cameraFrame(panel).isNull());
}

void TestMakeAvatarWidget::unpluggingCamerasKeepsLiveStep()
{
    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    QVERIFY(walk(panel, SquareAvatar, LiveCamera));
    auto *cameras = child<QComboBox>(panel, "comboBox_camera");
    QCOMPARE(cameras->count(), 1);

    // The panel hears of the change through the event loop, so the count is awaited here and not
    // compared at once.
    ZibCamera::setVirtualDevices({});
    QTRY_COMPARE(cameras->count(), 0);
    // Losing the last camera does not lead to the error page. The live step waits with an empty
    // list, so that a camera plugged in later can be used without leaving it.
    QCOMPARE(page(panel, "stackedCenter"), int(CameraPage));

    // The new device has an identifier the panel has not seen before, which shows that the list is
    // filled from what is present and not from what it held earlier.
    ZibCamera::setVirtualDevices({{QStringLiteral("cam-new"), QStringLiteral("New")}});
    QTRY_COMPARE(cameras->count(), 1);
    QCOMPARE(cameras->itemText(0), QStringLiteral("New"));
}

void TestMakeAvatarWidget::pluggedCameraListShowsTheCameraThatDelivers()
{
    const QString first = QStringLiteral("a-cam");
    const QString second = QStringLiteral("b-cam");
    ZibCamera::setVirtualDevices(
        {{first, QStringLiteral("First")}, {second, QStringLiteral("Second")}});
    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    button(panel, "pushButton_camera")->click();
    auto *cameras = child<QComboBox>(panel, "comboBox_camera");
    // The second entry is chosen on purpose: a refill that simply fell back to index 0 would go
    // unnoticed if the first camera were the live one.
    cameras->setCurrentIndex(1);
    // The key of the shown frame serves as a clock: it changes when a new frame replaces the old
    // one and stands still when none arrives.
    const auto frameKey = [&] { return cameraFrame(panel).cacheKey(); };
    QTRY_VERIFY(!cameraFrame(panel).isNull());

    // Another camera arrives: the list is refilled, and still names the one that is live.
    ZibCamera::setVirtualDevices({{first, QStringLiteral("First")},
                                  {second, QStringLiteral("Second")},
                                  {QStringLiteral("c-cam"), QStringLiteral("Third")}});
    QTRY_COMPARE(cameras->count(), 3);
    QCOMPARE(cameras->currentData().toString(), second);

    // The live camera goes: its frames end.
    ZibCamera::setVirtualDevices({{first, QStringLiteral("First")}});
    QTRY_COMPARE(cameras->count(), 1);
    // Gives frames of the vanished camera that are still on their way time to arrive. The key
    // taken next is then not one that a late frame would change.
    QTest::qWait(200);
    qint64 last = frameKey();
    // The remaining camera is taken, as the camera button would, and delivers.
    QCOMPARE(cameras->currentData().toString(), first);
    QTRY_VERIFY(frameKey() != last);

    // All go, then the live one comes back beside one that sorts first: the live image resumes
    // on the camera the user had.
    ZibCamera::setVirtualDevices({});
    QTRY_COMPARE(cameras->count(), 0);
    // The same pause for late frames as above, this time with no camera left to follow them.
    QTest::qWait(200);
    last = frameKey();
    // With no camera present the key must stay the same over this second pause; that is the proof
    // that frames have really stopped before one is plugged in again.
    QTest::qWait(200);
    QCOMPARE(frameKey(), last);
    // The identifier 0-cam sorts before a-cam, so taking the first entry would pick the wrong
    // device. Only a panel that remembers its last camera returns to a-cam.
    ZibCamera::setVirtualDevices(
        {{QStringLiteral("0-cam"), QStringLiteral("Zero")}, {first, QStringLiteral("First")}});
    QTRY_COMPARE(cameras->count(), 2);
    QCOMPARE(cameras->currentData().toString(), first);
    QTRY_VERIFY(frameKey() != last);
    QCOMPARE(page(panel, "stackedCenter"), int(CameraPage));
}

void TestMakeAvatarWidget::takeRetakeTakeStopsAndRestartsFrames()
{
    MakeAvatarWidget panel(nullptr, CircleAvatar);
    panel.show();
    QVERIFY(walk(panel, CircleAvatar, Snapshot));
    QCOMPARE(page(panel, "stackedCenter"), int(CropPage));
    // The camera is released as soon as the snapshot is taken, with no event processed after the
    // click.
    QCOMPARE(ZibCamera::capturingCount(), 0);
    // The live image is cleared, and the snapshot holds still: the test picture moves with
    // every frame, so a frame arriving now would change the crop view.
    QVERIFY(cameraFrame(panel).isNull());
    const QImage snapshot = cropViewShot(panel);
    // Long enough for several frames to arrive if the camera were still running.
    QTest::qWait(300);
    QVERIFY(cameraFrame(panel).isNull());
    QCOMPARE(cropViewShot(panel), snapshot);

    // Retake: the camera runs again.
    button(panel, "pushButton_take")->click();
    QCOMPARE(page(panel, "stackedCenter"), int(CameraPage));
    QCOMPARE(ZibCamera::capturingCount(), 1);
    // The snapshot button has to wait for a frame of the new run, just as it did on the first
    // visit to the live step.
    QTRY_VERIFY(button(panel, "pushButton_retake")->isEnabled());
    // A second key that differs shows that the stream keeps running and did not stop after a
    // single frame.
    const qint64 firstFrame = cameraFrame(panel).cacheKey();
    QTRY_VERIFY(cameraFrame(panel).cacheKey() != firstFrame);

    // Take again: frames stop once more.
    button(panel, "pushButton_retake")->click();
    QCOMPARE(page(panel, "stackedCenter"), int(CropPage));
    QCOMPARE(ZibCamera::capturingCount(), 0);
    const QImage second = cropViewShot(panel);
    // The moving test picture makes two snapshots differ. Equal images would mean that the crop
    // view had kept the first one.
    QVERIFY(second != snapshot);
    QTest::qWait(300);
    QCOMPARE(cropViewShot(panel), second);
}

void TestMakeAvatarWidget::leavingLiveStepStopsCamera()
{
    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    QVERIFY(walk(panel, SquareAvatar, LiveCamera));
    QCOMPARE(ZibCamera::capturingCount(), 1);
    QTRY_VERIFY(!cameraFrame(panel).isNull());

    button(panel, "pushButton_back")->click();
    QCOMPARE(page(panel, "stackedCenter"), int(StartPage));
    QCOMPARE(ZibCamera::capturingCount(), 0);
    // The key is compared whether the label keeps its last frame or has been cleared, as a null
    // pixmap has a key that does not change either.
    const qint64 lastFrame = cameraFrame(panel).cacheKey();
    QTest::qWait(300);
    QCOMPARE(cameraFrame(panel).cacheKey(), lastFrame);

    // A panel destroyed in the live step leaves no camera running.
    auto *live = new MakeAvatarWidget(nullptr, CircleAvatar);
    // This panel is never shown, because click() does not need a visible button. It is deleted
    // without going back first, so its destructor alone has to stop the camera.
    QVERIFY(walk(*live, CircleAvatar, LiveCamera));
    QCOMPARE(ZibCamera::capturingCount(), 1);
    delete live;
    QCOMPARE(ZibCamera::capturingCount(), 0);
}

void TestMakeAvatarWidget::testPatternFramesReachLabelCropAndPreviews()
{
    // Colour bars from 640 x 480: the frame is the middle 480 x 480, so its left edge shows the
    // yellow bar and its right edge the red one.
    const QString size = QStringLiteral(" ! video/x-raw,width=640,height=480");
    // These devices are GStreamer pipelines, so the frames take the route of a real camera and not
    // that of the virtual test picture. "Bars" sorts before "Red" and is therefore the one opened
    // first.
    ZibCamera::setPipelineDevices(
        {{QStringLiteral("Bars"), QStringLiteral("videotestsrc is-live=true pattern=smpte") + size},
         {QStringLiteral("Red"), QStringLiteral("videotestsrc is-live=true pattern=red") + size}});
    QVERIFY(GstCameraRegistry::instance().waitUntilReady(60000));
    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    button(panel, "pushButton_camera")->click();
    QCOMPARE(page(panel, "stackedCenter"), int(CameraPage));
    auto *cameras = child<QComboBox>(panel, "comboBox_camera");
    QCOMPARE(cameras->currentText(), QStringLiteral("Bars"));
    // A pipeline has to start before it delivers, so this wait is allowed more time than the usual
    // five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!cameraFrame(panel).isNull(), 10000);

    // Each row: a point of the live label and of the large preview, both over the same place
    // of the frame. (The crop view is hidden while the live image runs; the snapshot's tests
    // show what it gets.)
    const auto check = [&](const QColor &left, const QColor &middle,
                           const QColor &right) -> QString {
        const QImage label = cameraFrame(panel).toImage();
        const QPixmap previewPixmap =
            child<QLabel>(panel, "label_preview_large")->pixmap(Qt::ReturnByValue);
        // On a screen with another ratio the preview has more pixels than its nominal 80 × 80.
        // Scaling it back keeps the points below valid on any screen.
        const QImage preview = previewPixmap.toImage().scaled(80, 80);
        if (label.size() != QSize(300, 300))
            return QStringLiteral("a live frame of the wrong size");
        // Traced back to the source, x = 20 of 300 is 32 of 480, and the 80 columns cut off at the
        // left make it 112. Seven bars share 640 columns, about 91 each, so 112 lies in the
        // second, yellow one. In the same way 150 gives 320 in the green bar and 280 gives 528 in
        // the red one.
        const struct
        {
            QPoint labelPoint, previewPoint;
            QColor colour;
        } points[] = {{{20, 150}, {6, 40}, left},
                      {{150, 150}, {40, 40}, middle},
                      {{280, 150}, {74, 40}, right}};
        for (const auto &point : points) {
            for (const QColor &got :
                 {label.pixelColor(point.labelPoint), preview.pixelColor(point.previewPoint)}) {
                // A tolerance of 40 leaves room for colour conversion and scaling, yet is far
                // smaller than the difference between two of the expected colours, which differ by
                // 255 in at least one channel.
                if (!PixelHelpers::near(got, point.colour, 40))
                    return QStringLiteral("%1, expected %2").arg(got.name(), point.colour.name());
            }
        }
        return QString();
    };
    // check() returns an empty string when all points match and otherwise the first wrong colour.
    // Comparing with an empty string therefore retries until a frame has reached both labels, and
    // a timeout reports what was wrong.
    QTRY_COMPARE(check(QColor(255, 255, 0), QColor(0, 255, 0), QColor(255, 0, 0)), QString());

    // Another device: everything follows its frames.
    cameras->setCurrentIndex(1);
    // A frame left over from the bars would still match on the right, where they are red too. Red
    // at the left and in the middle is what proves the switch.
    QTRY_COMPARE_WITH_TIMEOUT(check(Qt::red, Qt::red, Qt::red), QString(), 10000);

    // Leaving the live step stops the pipeline.
    button(panel, "pushButton_back")->click();
    QCOMPARE(ZibCamera::capturingCount(), 0);
}

void TestMakeAvatarWidget::cameraFramesAreUsedInTheirOwnPixels()
{
    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    QVERIFY(walk(panel, SquareAvatar, LiveCamera));
    // A frame a camera tagged for a screen of ratio 2; nothing runs between it and the snapshot,
    // so no frame of the camera replaces it.
    QImage frame = PixelHelpers::quadrants(QSize(300, 300)).toImage();
    // Taken at its word, this ratio would make the 300 pixels count as 150 and halve the picture
    // wherever it is drawn.
    frame.setDevicePixelRatio(2);
    QVERIFY(QMetaObject::invokeMethod(&panel, "onCameraImage", Q_ARG(QImage, frame)));
    const QPixmap shown = cameraFrame(panel);
    // The panel must drop the tag, so that the 300 × 300 pixels fill the label in full.
    QCOMPARE(shown.devicePixelRatio(), 1.0);
    QCOMPARE(shown.size(), QSize(300, 300));

    // The walk did not wait for a frame, so the one handed over above must also have enabled this
    // button; otherwise the click would do nothing and the checks below would fail.
    button(panel, "pushButton_retake")->click();
    const QImage finished = panel.getPixmap().toImage();
    QCOMPARE(finished.size(), QSize(300, 300));
    // The points are the centres of the four quadrants, at 300 / 4 = 75 and three times that. They
    // lie far from the borders, so smoothing there cannot disturb them, while a halved or shifted
    // picture would put another colour under at least one.
    for (const QPoint point :
         {QPoint(75, 75), QPoint(225, 75), QPoint(75, 225), QPoint(225, 225)}) {
        const QColor expected = PixelHelpers::quadrantColour(point, QSize(300, 300));
        QVERIFY2(PixelHelpers::near(finished.pixelColor(point), expected, 8),
                 qPrintable(finished.pixelColor(point).name()));
    }
}

void TestMakeAvatarWidget::liveStepLooksAsOverItsPages_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QImage>("frame");
    const QImage frame = PixelHelpers::quadrants(QSize(300, 300)).toImage();
    QTest::newRow("circular avatar") << int(CircleAvatar) << frame;
    QTest::newRow("square avatar") << int(SquareAvatar) << frame;
    QTest::newRow("square cover") << int(SquareCover) << frame;
    // The label's page shows beside a frame that does not fill it, and all over without one.
    QTest::newRow("square avatar, small frame")
        << int(SquareAvatar) << PixelHelpers::quadrants(QSize(200, 150)).toImage();
    QTest::newRow("square avatar, null frame") << int(SquareAvatar) << QImage();
}

// Grabs the panel twice with the same frame, first with the labels painting their own backdrop and
// then with the pages showing through, and demands the same look. The backdrop is thus shown to
// match the page behind each label.
void TestMakeAvatarWidget::liveStepLooksAsOverItsPages()
{
    QFETCH(int, type);
    QFETCH(QImage, frame);
    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    // Waiting processes events, so it is done before the live step is entered. After that no event
    // loop may run, or a camera frame could replace the one handed over.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(walk(panel, AvatarType(type), LiveCamera));
    // Nothing runs between this frame and the grabs, so no frame of the camera replaces it.
    QVERIFY(QMetaObject::invokeMethod(&panel, "onCameraImage", Q_ARG(QImage, frame)));

    auto *live = child<CameraLabel>(panel, "label_6");
    auto *small = child<ImagePreviewLabel>(panel, "label_preview_small");
    auto *large = child<ImagePreviewLabel>(panel, "label_preview_large");
    // The labels that change with every frame repaint alone, also once the form's style sheet
    // has polished them.
    for (QWidget *label : {static_cast<QWidget *>(live), static_cast<QWidget *>(small),
                           static_cast<QWidget *>(large)})
        QVERIFY2(label->testAttribute(Qt::WA_OpaquePaintEvent), qPrintable(label->objectName()));
    const QImage standing = panel.grab().toImage();

    // The same labels showing their pages through their rounded corners and transparent parts.
    live->setBackdrop(QColor());
    small->setBackdrop(QColor());
    large->setBackdrop(QColor());
    const QImage through = panel.grab().toImage();
    QCOMPARE(standing.size(), through.size());
    for (QWidget *label : {static_cast<QWidget *>(live), static_cast<QWidget *>(small),
                           static_cast<QWidget *>(large)}) {
        // The grabbed image is in device pixels, while positions and sizes of widgets are not. At
        // ratio 2 a label at x = 10 with a width of 40 covers the columns 20 to 99.
        const QRect area(label->mapTo(&panel, QPoint()) * standing.devicePixelRatio(),
                         label->size() * standing.devicePixelRatio());
        QString difference;
        // Both loops also end at the first difference, so the message names one pixel and a large
        // mismatch does not cost a full scan.
        for (int y = area.top(); y <= area.bottom() && difference.isEmpty(); ++y) {
            for (int x = area.left(); x <= area.right() && difference.isEmpty(); ++x) {
                // One level of difference is allowed, since blending over the page and over the
                // backdrop can round differently.
                if (!PixelHelpers::near(standing.pixelColor(x, y), through.pixelColor(x, y), 1))
                    difference =
                        QStringLiteral("%1 at %2,%3: %4 instead of %5")
                            .arg(label->objectName())
                            .arg(x)
                            .arg(y)
                            .arg(standing.pixelColor(x, y).name(), through.pixelColor(x, y).name());
            }
        }
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

void TestMakeAvatarWidget::emptyLibraryIsRefusedWithWarning()
{
    MakeAvatarWidget panel(nullptr, SquareCover);
    panel.show();
    // Only a library that has finished loading can be known to be empty. Before that the button
    // enters the library page, which is the path walk() takes.
    QTRY_VERIFY(child<IconGroupWidget>(panel, "pIconGroupWidget")->isLoaded());

    ModalAnswers::WarningSeen warning;
    // Set up before the click, because a modal warning holds click() until it is answered. When
    // the click returns, the texts have been recorded and the box is closed.
    ModalAnswers::answerWarning(&warning);
    button(panel, "pushButton_CoverLibrary")->click();

    QCOMPARE(warning.text, qtTrId("ID_NoCoverLibrary"));
    QCOMPARE(warning.title, ZibUtils::getMessageBoxTitle(QMessageBox::Warning));
    QCOMPARE(page(panel, "stackedCenter"), int(CoverStartPage));
}

void TestMakeAvatarWidget::loadedLibraryIsEntered()
{
    QTemporaryDir library;
    QVERIFY(library.isValid());
    // The grid looks for its pictures in this subfolder of the package directory, so a cover saved
    // directly in the directory would not do.
    QVERIFY(QDir(library.path()).mkdir(QStringLiteral("covers")));
    QImage cover(64, 36, QImage::Format_RGB32);
    cover.fill(Qt::darkCyan);
    QVERIFY(cover.save(library.filePath(QStringLiteral("covers/one.png"))));
    IconGroupWidget::setPackageDirectory(library.path());

    MakeAvatarWidget panel(nullptr, SquareCover);
    // The directory is static state, so it is put back as soon as the panel has been built and
    // before a check can end the test early. The panel still loads the cover, so it must have
    // taken the path during construction.
    IconGroupWidget::setPackageDirectory(m_emptyLibrary.path());
    panel.show();
    auto *grid = child<IconGroupWidget>(panel, "pIconGroupWidget");
    QTRY_VERIFY(grid->isLoaded());
    QVERIFY(!grid->isEmpty());

    button(panel, "pushButton_CoverLibrary")->click();
    QCOMPARE(page(panel, "stackedCenter"), int(LibraryPage));
    QVERIFY(!button(panel, "pushButton_ok")->isEnabled());

    // Before a pick the library step answers with a null picture and no address.
    QPixmap picked(1, 1);
    QUrl address(QStringLiteral("file:///before"));
    // The answer true says that the panel is in the library step, not that a cover has been
    // picked. A caller has to test the picture as well.
    QVERIFY(panel.getPixmapAndUrl(picked, address));
    QVERIFY(picked.isNull());
    QVERIFY(address.isEmpty());

    // A pick enables OK at once and is handed over as delivered, neither cropped nor scaled.
    const QUrl coverUrl = QUrl::fromLocalFile(library.filePath(QStringLiteral("covers/one.png")));
    // Emitting the grid's signal stands for the user's pick, so the test does not depend on where
    // the grid draws its icons.
    emit grid->currentSelectedImageChanged(QPixmap::fromImage(cover), coverUrl);
    QVERIFY(button(panel, "pushButton_ok")->isEnabled());
    QVERIFY(panel.getPixmapAndUrl(picked, address));
    // A pixmap may hold its pixels in another format than the image it was made from, so both
    // sides are brought to the same format before they are compared.
    QCOMPARE(picked.toImage().convertToFormat(QImage::Format_RGB32), cover);
    QCOMPARE(address, coverUrl);

    // Elsewhere the answer is false and the arguments stay as they were.
    button(panel, "pushButton_back")->click();
    // The key and the address below are distinctive values, so any write to the arguments would be
    // noticed, even one that stored an empty picture.
    QPixmap untouched(2, 2);
    const qint64 key = untouched.cacheKey();
    QUrl kept(QStringLiteral("file:///kept"));
    QVERIFY(!panel.getPixmapAndUrl(untouched, kept));
    QCOMPARE(untouched.cacheKey(), key);
    QCOMPARE(kept, QUrl(QStringLiteral("file:///kept")));
    QVERIFY(panel.getPixmap().isNull());
}

void TestMakeAvatarWidget::setCoverReplacesDefaultCoverOfWideCoverOnly_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("16:9 cover") << int(WideCover) << true;
    QTest::newRow("square cover") << int(SquareCover) << false;
    QTest::newRow("square avatar") << int(SquareAvatar) << false;
}

void TestMakeAvatarWidget::setCoverReplacesDefaultCoverOfWideCoverOnly()
{
    QFETCH(int, type);
    QFETCH(bool, replaced);

    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    const auto *view = child<QGraphicsView>(panel, "graphicsView");
    // Read before the cover is set, as the types that ignore it must keep exactly this scene.
    const QRectF before = view->sceneRect();
    const int centreBefore = page(panel, "stackedCenter");

    QPixmap cover(640, 480);
    cover.fill(Qt::darkMagenta);
    panel.setCover(cover);

    QCOMPARE(page(panel, "stackedCenter"), centreBefore);
    if (!replaced) {
        // For the other types the call is ignored: neither the crop scene nor the step changes.
        QCOMPARE(view->sceneRect(), before);
        return;
    }
    // The scene takes the size of the new picture. The scale checked next is the larger of 296 /
    // 640 = 0.4625 and 167 / 480, about 0.348. With it the height becomes 222, which more than
    // covers the 167 needed.
    QCOMPARE(view->sceneRect(), QRectF(0, 0, 640, 480));
    // 4:3 in the 296 × 167 window: the width decides.
    QCOMPARE(view->transform().m11(), qMax(296.0 / 640, 167.0 / 480));
}

// Creates the QApplication the widgets need and runs the tests. The class is declared in a source
// file, so the output of moc has to be included at the end, after the declaration it refers to.
QTEST_MAIN(TestMakeAvatarWidget)
#include "tst_makeavatarwidget.moc"
