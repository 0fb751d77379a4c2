// The crop follower: when it tells a crop view's owner that the window shows other picture
// pixels, and what it answers for the crop.

#include "cropfollower.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A frameless 200 × 200 view over a 600 × 400 picture at scale 1, as the panels set theirs up.
struct FollowedView
{
    // Sets the view up before the follower is made, then processes events so that those from
    // showing the window are handled before a test takes its first crop.
    FollowedView()
    {
        // Red grows with x and green with y, from 0 to 254, so a crop taken from a clearly
        // different place has different pixels.
        QImage image(600, 400, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 255 / 600, y * 255 / 400, 0));
        picture = QPixmap::fromImage(image);
        scene.addItem(new QGraphicsPixmapItem(picture));
        view.setScene(&scene);
        // Pins the scrollable area to the picture: at scale 1 the window can move 600 - 200 = 400
        // pixels across and 200 down. The hidden scroll bars still hold the position, and the
        // tests move the view through them.
        view.setSceneRect(picture.rect());
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets a left-button drag move the picture, which the drag tests rely on.
        view.setDragMode(QGraphicsView::ScrollHandDrag);
        view.setFixedSize(200, 200);
        view.show();
        follower = new CropFollower(&view);
        QCoreApplication::processEvents();
    }

    // The picture pixels now in the window, worked out without the follower so that its answers
    // can be checked against them. Scrolled to x = 100 at scale 1, the rectangle starts at 100 and
    // is 200 wide.
    QRect shownRect() const
    {
        return view.mapToScene(view.viewport()->rect()).boundingRect().toRect();
    }

    QPixmap picture;
    // Declared before the view, so the view is destroyed first and never outlives its scene.
    QGraphicsScene scene;
    QGraphicsView view;
    CropFollower *follower = nullptr;
};

} // namespace

class TestCropFollower : public QObject
{
    Q_OBJECT

private slots:
    void manyScrollStepsAreOneReport();
    void dragIsReportedOnRelease();
    void backToTheTakenPixelsIsNoChange();
    void disabledFollowsNothing();
    void hiddenAnswersWhatWasShown();
    void reportTellsWhetherTheUserMoved_data();
    void reportTellsWhetherTheUserMoved();
};

void TestCropFollower::manyScrollStepsAreOneReport()
{
    FollowedView f;
    // Tells the follower which pixels the owner already has. Later changes are measured against
    // this rectangle.
    f.follower->taken(f.shownRect());
    QSignalSpy moved(f.follower, &CropFollower::cropMoved);
    QScrollBar *bar = f.view.horizontalScrollBar();
    for (int i = 0; i < 5; ++i)
        bar->setValue(bar->value() + 10);
    // Queued: nothing yet, however many steps.
    QCOMPARE(moved.count(), 0);
    // isChanged() answers at once from the current position and does not wait for the queued
    // signal.
    QVERIFY(f.follower->isChanged());
    QTRY_COMPARE(moved.count(), 1);
    // A second report still in the queue would be delivered here and raise the count.
    QCoreApplication::processEvents();
    QCOMPARE(moved.count(), 1);
}

void TestCropFollower::dragIsReportedOnRelease()
{
    FollowedView f;
    f.follower->taken(f.shownRect());
    QSignalSpy moved(f.follower, &CropFollower::cropMoved);
    QWidget *viewport = f.view.viewport();
    QPoint at(100, 100);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < 4; ++i) {
        at += QPoint(-10, 0);
        // Built by hand so that the move carries the left button as held down, which the view
        // needs to treat it as a drag.
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        // Gives a queued report the chance to go out in the middle of the drag. The count of 0
        // below shows that it is held back until the release, although isChanged() is already
        // true.
        QCoreApplication::processEvents();
    }
    QVERIFY(f.follower->isChanged());
    QCOMPARE(moved.count(), 0);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTRY_COMPARE(moved.count(), 1);
}

void TestCropFollower::backToTheTakenPixelsIsNoChange()
{
    FollowedView f;
    f.follower->taken(f.shownRect());
    QSignalSpy moved(f.follower, &CropFollower::cropMoved);
    QScrollBar *bar = f.view.horizontalScrollBar();
    const int start = bar->value();
    bar->setValue(start + 30);
    // Back before the event loop runs, so when the queued check comes the window shows the taken
    // pixels again and there is nothing to report.
    bar->setValue(start);
    QVERIFY(!f.follower->isChanged());
    QCoreApplication::processEvents();
    QCOMPARE(moved.count(), 0);
    // A marker that no real crop here could be mistaken for: the window shows 200 x 200 pixels, so
    // getting 1 x 1 back means the follower handed over the owner's own crop and did not cut a new
    // one.
    const QPixmap taken(1, 1);
    QCOMPARE(f.follower->currentCrop(f.picture, taken).size(), QSize(1, 1));
}

void TestCropFollower::disabledFollowsNothing()
{
    FollowedView f;
    f.follower->setEnabled(false);
    QSignalSpy moved(f.follower, &CropFollower::cropMoved);
    f.view.horizontalScrollBar()->setValue(f.view.horizontalScrollBar()->value() + 30);
    // While disabled the follower reports no change even when asked directly, not just through the
    // signal.
    QVERIFY(!f.follower->isChanged());
    QCoreApplication::processEvents();
    QCOMPARE(moved.count(), 0);
}

void TestCropFollower::hiddenAnswersWhatWasShown()
{
    FollowedView f;
    f.follower->taken(f.shownRect());
    QScrollBar *bar = f.view.horizontalScrollBar();
    bar->setValue(bar->value() + 50);
    // Noted before hiding, since the answers below must match the last position that was visible.
    const QRect shown = f.shownRect();
    f.view.hide();

    // The null pixmap stands for an owner with no crop yet. The scroll was never taken, so the
    // follower has to cut this one from the picture.
    QPixmap crop = f.follower->currentCrop(f.picture, QPixmap());
    QCOMPARE(crop.size(), shown.size());
    QCOMPARE(crop.toImage(), f.picture.copy(shown).toImage());
    // Taken: the owner has it, and the next answer is what it took.
    crop = f.follower->takeCrop(f.picture, QPixmap());
    QCOMPARE(crop.toImage(), f.picture.copy(shown).toImage());
    // Unlike currentCrop(), takeCrop() also moves the baseline: the scrolled rectangle now counts
    // as taken, so nothing is left changed.
    QVERIFY(!f.follower->isChanged());
    QCOMPARE(f.follower->takenRect(), shown);
}

void TestCropFollower::reportTellsWhetherTheUserMoved_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("byUser");

    QTest::newRow("keys") << QStringList{"keys"} << true;
    QTest::newRow("drag") << QStringList{"drag"} << true;
    QTest::newRow("resized") << QStringList{"resize"} << false;
    QTest::newRow("resized while hidden, then shown")
        << QStringList{"hide", "resize", "show"} << false;
    // One move by the user is enough: the resize that follows must not turn the report into one
    // the user had no part in.
    QTest::newRow("keys, then resized") << QStringList{"keys", "resize"} << true;
}

void TestCropFollower::reportTellsWhetherTheUserMoved()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, byUser);

    FollowedView f;
    // Waits for the window to appear at its full size, since a late resize would otherwise count
    // as a step of the test.
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QTRY_COMPARE(f.view.viewport()->size(), QSize(200, 200));
    QCoreApplication::processEvents();
    // Resized about its middle, as the panels' views are: the picture moves under the window.
    f.view.setResizeAnchor(QGraphicsView::AnchorViewCenter);
    // Away from the edge, so that the window can move either way. Shrinking the width from 200 to
    // 150 about the middle moves the left edge from 100 to about 125.
    f.view.horizontalScrollBar()->setValue(100);
    f.follower->taken(f.shownRect());
    QSignalSpy moved(f.follower, &CropFollower::cropMoved);
    QWidget *viewport = f.view.viewport();
    for (const QString &step : qAsConst(steps)) {
        if (step == QLatin1String("keys")) {
            // Goes through the view's own key handling, as a user's key press would, instead of
            // setting the scroll bar.
            QTest::keyClick(&f.view, Qt::Key_Down);
        } else if (step == QLatin1String("drag")) {
            QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
            QMouseEvent move(QEvent::MouseMove, QPoint(60, 100),
                             viewport->mapToGlobal(QPoint(60, 100)), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(60, 100));
        } else if (step == QLatin1String("resize")) {
            f.view.setFixedSize(150, 180);
        } else if (step == QLatin1String("hide")) {
            f.view.hide();
        } else if (step == QLatin1String("show")) {
            f.view.show();
        }
    }
    // Exactly one report, also for the rows with several steps, because the event loop has its
    // turn only after the last of them.
    QTRY_COMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(0).toBool(), byUser);
    // Starts a new measurement: the crop now shown becomes the baseline for the check below.
    f.follower->takeCrop(f.picture, QPixmap());

    // Measured afresh from what the owner took: a later scroll is the user's again.
    if (!byUser) {
        QTest::keyClick(&f.view, Qt::Key_Down);
        QTRY_COMPARE(moved.count(), 2);
        QCOMPARE(moved.at(1).at(0).toBool(), true);
    }
}

QTEST_MAIN(TestCropFollower)
#include "tst_cropfollower.moc"
