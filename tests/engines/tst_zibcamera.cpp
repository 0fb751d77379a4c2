/*
 * Drives ZibCamera against a list of virtual devices and checks what it emits, on which thread,
 * and when it falls silent. The usual path is to set the device list, then frame size and current
 * device on a camera, attach a FrameProbe, start the capture and spin the event loop until frames
 * arrive. The pixel helpers then tell devices and mirroring apart by averaged colour instead of
 * exact pixels. The device list and the persisted device are shared by the cameras of the process,
 * so cleanup() resets both after each test.
 */
#include <zibcamera.h>

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Maps the id that setCurrentDevice() takes to the name shown for it. std::map compares by
// content, so the list tests can match it whole against getDeviceList().
const std::map<QString, QString> kTwoCameras = {{QStringLiteral("cam-a"), QStringLiteral("Front")},
                                                {QStringLiteral("cam-b"), QStringLiteral("Back")}};

// Collects what a camera emits, on the thread that emits it (a direct connection), so the counts
// say what was emitted and when.
class FrameProbe
{
public:
    // The probe must be declared after its camera, so that it is destroyed first and disconnects
    // from a camera that still exists.
    explicit FrameProbe(ZibCamera &camera)
    {
        // With a direct connection the lambda runs inside the emit, so count() is up to date the
        // moment a frame is emitted, without waiting for an event loop. The handle is kept for the
        // destructor.
        m_connection = QObject::connect(
            &camera, &ZibCameraBase::imageReady, &m_context,
            [this](const QImage &frame) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_frames.push_back(frame);
                // Pushed under the same lock as the frame, so both vectors have equal length and
                // entry i of one belongs to entry i of the other.
                m_threads.push_back(QThread::currentThread());
            },
            Qt::DirectConnection);
    }
    // Disconnects explicitly because members die in reverse order: the vectors and the mutex go
    // before m_context, whose own destruction would break the connection too late for a frame
    // emitted in between.
    ~FrameProbe() { QObject::disconnect(m_connection); }

    int count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_frames.size());
    }
    // A null image, not an error, when no frame has arrived yet.
    QImage last() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames.empty() ? QImage() : m_frames.back();
    }
    // Returns a copy, so a test can walk the frames without holding the lock while more are added.
    // QImage shares its pixels, so the copy costs little.
    std::vector<QImage> frames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    std::vector<QThread *> threads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    QObject m_context;
    QMetaObject::Connection m_connection;
    // Mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    std::vector<QImage> m_frames;
    std::vector<QThread *> m_threads;
};

// The average colour of the bottom third, where each device has its own tint; the moving parts
// cover only a small share of it.
QColor bottomTint(const QImage &frame)
{
    // Sums in 64 bits and averages at the end. At a height of 120 the rows 80 to 119 are read. A
    // null frame leaves n at 0 and gives an invalid colour instead of a division by zero.
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = frame.height() * 2 / 3; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = frame.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// The average red of the top left bar: white unless the picture is mirrored, when the blue bar is
// there. The moving parts cover only a small share of it.
int leftBarRed(const QImage &frame)
{
    // Reads the top third of the leftmost seventh: for 320 x 180 that is 45 columns by 60 rows.
    // Integer division leaves no columns below a width of 7, and the result is then -1, outside
    // the 0 to 255 of a real average.
    qint64 red = 0, n = 0;
    for (int y = 0; y < frame.height() / 3; ++y) {
        for (int x = 0; x < frame.width() / 7; ++x) {
            red += qRed(frame.pixel(x, y));
            ++n;
        }
    }
    return n ? int(red / n) : -1;
}

// The sum of the three channel differences, from 0 for equal colours to 765 for black against
// white. For example (200, 100, 50) and (180, 110, 50) are 20 + 10 + 0 = 30 apart.
int colourDistance(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

} // namespace

class TestZibCamera : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order they are declared. This one stays first so that it sees
    // the device list before a test has set one.
    void noDeviceListedByDefault();
    // Qt Test calls this slot by its name after each test function and each data row, also when
    // that one failed.
    void cleanup();

    void framesOfTheSetSizeArriveOnTheCamerasThread_data();
    void framesOfTheSetSizeArriveOnTheCamerasThread();
    void nothingDeliveredWithoutAListedDevice_data();
    void nothingDeliveredWithoutAListedDevice();
    void noFrameEmittedAfterStopCaptureReturns();
    void switchingDeviceWhileCapturingSwitchesPicture();
    void currentDeviceChangeSignal_data();
    void currentDeviceChangeSignal();
    void deviceListChangesReachEveryLiveCamera();
    void destroyingACapturingCameraStopsIt();
    void receiverStoppingInItsSlotEndsFramesAndCanRestart();
    void framesRunOnAcrossCaptures();
    void persistedDeviceIsWhereLaterCamerasStart();
};

void TestZibCamera::noDeviceListedByDefault()
{
    ZibCamera camera(LocalPreviewChannel, false);
    QVERIFY(camera.getDeviceList().empty());
    QCOMPARE(camera.getCurrentDevice(), QString());
}

void TestZibCamera::cleanup()
{
    // Both steps are needed: the first empties the shared list, the second persists an empty
    // device through a temporary camera. Without the second, a camera made in a later test could
    // start with the device an earlier one persisted.
    ZibCamera::setVirtualDevices({});
    ZibCamera(LocalPreviewChannel, false).setCurrentDevice(QString(), true, false);
}

void TestZibCamera::framesOfTheSetSizeArriveOnTheCamerasThread_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("300 x 300 as the panel asks") << QSize(300, 300) << false;
    QTest::newRow("16:9 mirrored") << QSize(320, 180) << true;
    // The smallest frame that is not empty. It checks size and delivery only, as the bar check
    // needs a width of 70.
    QTest::newRow("1 x 1") << QSize(1, 1) << false;
}

void TestZibCamera::framesOfTheSetSizeArriveOnTheCamerasThread()
{
    QFETCH(QSize, size);
    QFETCH(bool, mirrored);
    ZibCamera::setVirtualDevices(kTwoCameras);
    ZibCamera camera(LocalPreviewChannel, mirrored);
    camera.setFrameSize(size);
    camera.setCurrentDevice(QStringLiteral("cam-b"), false, true);
    FrameProbe probe(camera);

    camera.startCapture(0);
    // Spins the event loop until three frames are in, which delivery on this thread depends on. It
    // fails after the macro's default timeout.
    QTRY_VERIFY(probe.count() >= 3);
    camera.stopCapture();

    for (const QImage &frame : probe.frames()) {
        QVERIFY(!frame.isNull());
        QCOMPARE(frame.size(), size);
        // A ratio of 1 means the size asked for is counted in image pixels and is not scaled for
        // the screen.
        QCOMPARE(frame.devicePixelRatio(), 1.0);
        // Too small to tell a bar from the moving parts below this.
        if (size.width() >= 70) {
            const int red = leftBarRed(frame);
            // The left bar is white, with high red, or blue, with low red, when mirrored. The gap
            // from 80 to 170 absorbs the moving parts, and an average inside it fails either way.
            QVERIFY2(mirrored ? red < 80 : red > 170, qPrintable(QString::number(red)));
        }
    }
    // Drawn on a worker, delivered on the camera's own thread.
    for (QThread *thread : probe.threads())
        QCOMPARE(thread, QThread::currentThread());
}

void TestZibCamera::nothingDeliveredWithoutAListedDevice_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QSize>("size");
    QTest::newRow("no device set") << QString() << QSize(300, 300);
    QTest::newRow("device not listed") << QStringLiteral("cam-z") << QSize(300, 300);
    // A size with one zero side is already empty, so the device being listed is not enough for a
    // frame.
    QTest::newRow("listed device, empty frame size") << QStringLiteral("cam-a") << QSize(0, 300);
}

void TestZibCamera::nothingDeliveredWithoutAListedDevice()
{
    QFETCH(QString, device);
    QFETCH(QSize, size);
    ZibCamera::setVirtualDevices(kTwoCameras);
    ZibCamera camera(LocalPreviewChannel, false);
    camera.setFrameSize(size);
    camera.setCurrentDevice(device, false, false);
    FrameProbe probe(camera);

    // Started although nothing can be delivered yet. The capture is not started again below, so
    // the frames at the end must come from this call.
    camera.startCapture(0);
    QTest::qWait(300);
    QCOMPARE(probe.count(), 0);

    // The same capture picks up once device and size are good: it kept running meanwhile.
    ZibCamera::setVirtualDevices({{QStringLiteral("cam-z"), QStringLiteral("Plugged in")}});
    // Each row lacks something different: the first a device, the second a list that contains its
    // device, the third a usable size. The new list, this call and the next supply all three,
    // whichever was absent.
    camera.setCurrentDevice(QStringLiteral("cam-z"), false, false);
    camera.setFrameSize(QSize(64, 48));
    QTRY_VERIFY(probe.count() > 0);
    QCOMPARE(probe.last().size(), QSize(64, 48));
}

void TestZibCamera::noFrameEmittedAfterStopCaptureReturns()
{
    ZibCamera::setVirtualDevices(kTwoCameras);
    ZibCamera camera(LocalPreviewChannel, false);
    camera.setFrameSize(QSize(300, 300));
    camera.setCurrentDevice(QStringLiteral("cam-a"), false, true);
    FrameProbe probe(camera);

    // Several rounds, stopping at different points of the frame period.
    for (int round = 0; round < 5; ++round) {
        // The probe counts across rounds, so each round waits for a frame beyond those of the
        // earlier ones.
        const int before = probe.count();
        camera.startCapture(0);
        QVERIFY(camera.isCapturing());
        QTRY_VERIFY(probe.count() > before);
        // Waits 0, 7, 14, 21 and 28 ms in turn, which shifts the stop within the frame period.
        QTest::qWait(round * 7);
        // Busy past a frame period, so a frame made meanwhile waits for delivery at the stop.
        QThread::msleep(40);
        camera.stopCapture();
        QVERIFY(!camera.isCapturing());
        // Read straight after the stop, before the event loop runs again. The wait that follows
        // gives a frame still queued its chance to arrive, and one that did would raise the count.
        const int atStop = probe.count();
        QTest::qWait(200);
        QCOMPARE(probe.count(), atStop);
    }
    // Stopping twice, or a camera that never started, is harmless: neither captures, and both
    // start when asked.
    camera.stopCapture();
    QVERIFY(!camera.isCapturing());
    ZibCamera idle(LocalPreviewChannel, false);
    idle.setFrameSize(QSize(64, 48));
    idle.setCurrentDevice(QStringLiteral("cam-b"), false, false);
    FrameProbe idleProbe(idle);
    idle.stopCapture();
    QVERIFY(!idle.isCapturing());
    // The count covers the cameras of the whole process, so it also shows that the repeated stop
    // did not take it below zero. Below, two running cameras make it 2.
    QCOMPARE(ZibCamera::capturingCount(), 0);
    const int atSecondStop = probe.count();
    QTest::qWait(100);
    QCOMPARE(probe.count(), atSecondStop);
    QCOMPARE(idleProbe.count(), 0);

    camera.startCapture(0);
    idle.startCapture(0);
    QCOMPARE(ZibCamera::capturingCount(), 2);
    QTRY_VERIFY(probe.count() > atSecondStop);
    QTRY_VERIFY(idleProbe.count() > 0);
    camera.stopCapture();
    idle.stopCapture();
}

void TestZibCamera::switchingDeviceWhileCapturingSwitchesPicture()
{
    ZibCamera::setVirtualDevices(kTwoCameras);
    ZibCamera camera(LocalPreviewChannel, false);
    camera.setFrameSize(QSize(160, 120));
    camera.setCurrentDevice(QStringLiteral("cam-a"), false, true);
    FrameProbe probe(camera);
    camera.startCapture(0);
    QTRY_VERIFY(probe.count() >= 2);
    // Copied before the switch, so that the reference frames are all from cam-a.
    const std::vector<QImage> fromA = probe.frames();
    // Two frames of one device differ only in their moving parts.
    QVERIFY(colourDistance(bottomTint(fromA.front()), bottomTint(fromA.back())) < 30);

    camera.setCurrentDevice(QStringLiteral("cam-b"), false, true);
    // Two frames past this mark are awaited, which leaves room for one drawn from cam-a before the
    // switch. Only the last frame is compared.
    const int switchedAt = probe.count();
    QTRY_VERIFY(probe.count() >= switchedAt + 2);
    camera.stopCapture();
    // The limit of 60 is twice the 30 allowed between two frames of one device, so moving parts
    // alone cannot pass for a switch.
    QVERIFY(colourDistance(bottomTint(fromA.back()), bottomTint(probe.last())) > 60);
}

void TestZibCamera::currentDeviceChangeSignal_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("notify");
    QTest::addColumn<int>("emitted");
    // clang-format off
    QTest::newRow("changed, notify") << "cam-a" << "cam-b" << true << 1;
    QTest::newRow("changed, quiet") << "cam-a" << "cam-b" << false << 0;
    QTest::newRow("same device") << "cam-a" << "cam-a" << true << 0;
    // The camera keeps and announces an id that is not in the list. No list is set in this test,
    // so this holds for the ids of the other rows too.
    QTest::newRow("to an unlisted device") << "cam-a" << "gone" << true << 1;
    QTest::newRow("to none") << "cam-a" << "" << true << 1;
    // clang-format on
}

void TestZibCamera::currentDeviceChangeSignal()
{
    QFETCH(QString, start);
    QFETCH(QString, next);
    QFETCH(bool, notify);
    QFETCH(int, emitted);
    ZibCamera camera(LocalPreviewChannel, false);
    // Set quietly and before the spy exists, so that only the second change can be counted.
    camera.setCurrentDevice(start, false, false);
    QSignalSpy spy(&camera, &ZibCameraBase::currentDeivceChanged);

    camera.setCurrentDevice(next, false, notify);
    QCOMPARE(camera.getCurrentDevice(), next);
    QCOMPARE(spy.count(), emitted);
    // Guarded because a spy that recorded nothing has no first entry to read.
    if (emitted)
        QCOMPARE(spy.first().first().toString(), next);
}

void TestZibCamera::deviceListChangesReachEveryLiveCamera()
{
    ZibCamera first(LocalPreviewChannel, false);
    ZibCamera second(LocalPreviewChannel, false);
    QSignalSpy firstSpy(&first, &ZibCamera::deviceListChanged);
    QSignalSpy secondSpy(&second, &ZibCamera::deviceListChanged);
    {
        // A camera destroyed earlier must have left the list of cameras to tell.
        ZibCamera gone(LocalPreviewChannel, false);
    }

    const std::map<QString, QString> one = {{QStringLiteral("usb:1"), QStringLiteral("Desk")}};
    ZibCamera::setVirtualDevices(one);
    // Compared without spinning the event loop: the cameras must have emitted by the time
    // setVirtualDevices() returns.
    QCOMPARE(firstSpy.count(), 1);
    QCOMPARE(secondSpy.count(), 1);
    QCOMPARE(first.getDeviceList(), one);
    QCOMPARE(second.getDeviceList(), one);

    // Setting an equal list is no change, so the count stays at 1.
    ZibCamera::setVirtualDevices(one);
    QCOMPARE(firstSpy.count(), 1);

    // Another thread may change the list; the cameras still hear of it.
    std::thread([] { ZibCamera::setVirtualDevices({}); }).join();
    // The thread has been joined but no events have been processed since, so the signal must have
    // been emitted before the call on that thread returned.
    QCOMPARE(firstSpy.count(), 2);
    QCOMPARE(secondSpy.count(), 2);
    QVERIFY(first.getDeviceList().empty());

    // Made after the earlier changes, it must still follow the next one.
    ZibCamera later(LocalPreviewChannel, false);
    ZibCamera::setVirtualDevices(kTwoCameras);
    QCOMPARE(later.getDeviceList(), kTwoCameras);
}

void TestZibCamera::destroyingACapturingCameraStopsIt()
{
    ZibCamera::setVirtualDevices(kTwoCameras);
    // Held by pointer so that the camera can be destroyed in the middle of the test, while it
    // captures.
    auto camera = std::make_unique<ZibCamera>(LocalPreviewChannel, false);
    camera->setFrameSize(QSize(300, 300));
    camera->setCurrentDevice(QStringLiteral("cam-a"), false, true);
    std::atomic<int> frames{0};
    // Declared after the counter, so on an early return it goes first and breaks the connection
    // before the counter it writes to is gone.
    QObject context;
    QObject::connect(
        camera.get(), &ZibCameraBase::imageReady, &context, [&frames] { ++frames; },
        Qt::DirectConnection);
    camera->startCapture(0);
    QTRY_VERIFY(frames > 0);

    camera.reset();
    // Read after the destructor has returned. The wait then processes events, so a delivery left
    // behind would show as a higher count.
    const int atDestruction = frames;
    QTest::qWait(150);
    QCOMPARE(int(frames), atDestruction);
}

void TestZibCamera::receiverStoppingInItsSlotEndsFramesAndCanRestart()
{
    ZibCamera::setVirtualDevices(kTwoCameras);
    ZibCamera camera(LocalPreviewChannel, false);
    camera.setFrameSize(QSize(64, 48));
    camera.setCurrentDevice(QStringLiteral("cam-a"), false, false);
    // A receiver that wants one frame per capture and stops it from its slot.
    int frames = 0;
    bool restartInSlot = false;
    QObject context;
    QObject::connect(&camera, &ZibCameraBase::imageReady, &context, [&] {
        ++frames;
        camera.stopCapture();
        if (restartInSlot) {
            // Cleared before the restart, so the next frame stops the capture for good instead of
            // restarting it again.
            restartInSlot = false;
            camera.startCapture(0);
        }
    });

    for (int round = 1; round <= 3; ++round) {
        camera.startCapture(0);
        QTRY_COMPARE(frames, round);
        // Long enough for further frames to show, had the stop from inside the slot not held.
        QTest::qWait(150);
        QCOMPARE(frames, round);
        QVERIFY(!camera.isCapturing());
    }
    // Stopped and started again in one slot: the capture carries on.
    restartInSlot = true;
    camera.startCapture(0);
    // Three frames from the rounds, the fourth that stops and restarts, and the fifth from the
    // restarted capture, which stops it: 3 + 1 + 1 = 5.
    QTRY_COMPARE(frames, 5);
    QVERIFY(!camera.isCapturing());
}

void TestZibCamera::framesRunOnAcrossCaptures()
{
    ZibCamera::setVirtualDevices(kTwoCameras);
    ZibCamera camera(LocalPreviewChannel, false);
    camera.setFrameSize(QSize(160, 120));
    camera.setCurrentDevice(QStringLiteral("cam-a"), false, false);
    FrameProbe probe(camera);
    // The first frames of two captures: if each capture began its moving picture afresh, they
    // would match.
    std::vector<QImage> firstFrames;
    for (int round = 0; round < 2; ++round) {
        // The number of frames so far is also the index of the next capture's first frame. If the
        // first round delivered 2 frames, the second reads entry 2.
        const size_t before = size_t(probe.count());
        camera.startCapture(0);
        QTRY_VERIFY(size_t(probe.count()) > before);
        camera.stopCapture();
        firstFrames.push_back(probe.frames()[before]);
    }
    QVERIFY(firstFrames[0] != firstFrames[1]);
}

void TestZibCamera::persistedDeviceIsWhereLaterCamerasStart()
{
    ZibCamera camera(LocalPreviewChannel, false);
    camera.setCurrentDevice(QStringLiteral("cam-b"), false, false);
    // Without the persist flag the choice stays with this camera, and a new one still starts with
    // none.
    QCOMPARE(ZibCamera(LocalPreviewChannel, false).getCurrentDevice(), QString());

    camera.setCurrentDevice(QStringLiteral("cam-a"), true, false);
    QCOMPARE(ZibCamera(LocalPreviewChannel, false).getCurrentDevice(), QStringLiteral("cam-a"));
}

QTEST_MAIN(TestZibCamera)
#include "tst_zibcamera.moc"
