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

const std::map<QString, QString> kTwoCameras = {{QStringLiteral("cam-a"), QStringLiteral("Front")},
                                                {QStringLiteral("cam-b"), QStringLiteral("Back")}};

// Collects what a camera emits, on the thread that emits it (a direct connection), so the counts
// say what was emitted and when, independently of any event loop.
class FrameProbe
{
public:
    // @p busyFor: how long each frame keeps the receiver busy before it is counted, as a
    // receiver that does real work on the emitting thread would.
    explicit FrameProbe(ZibCamera &camera, int busyForMs = 0)
    {
        m_connection = QObject::connect(
            &camera, &ZibCameraBase::imageReady, &m_context,
            [this, busyForMs](const QImage &frame) {
                if (busyForMs > 0)
                    QThread::msleep(busyForMs);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_frames.push_back(frame);
                m_threads.push_back(QThread::currentThread());
            },
            Qt::DirectConnection);
    }
    ~FrameProbe() { QObject::disconnect(m_connection); }

    int count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_frames.size());
    }
    QImage last() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames.empty() ? QImage() : m_frames.back();
    }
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
    mutable std::mutex m_mutex;
    std::vector<QImage> m_frames;
    std::vector<QThread *> m_threads;
};

// The average colour of the bottom third, where each device has its own tint; the moving parts
// cover only a small share of it.
QColor bottomTint(const QImage &frame)
{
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

int colourDistance(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

} // namespace

class TestZibCamera : public QObject
{
    Q_OBJECT

private slots:
    void noDeviceListedByDefault();
    void cleanup();

    void framesOfTheSetSizeComeFromAWorkerThread_data();
    void framesOfTheSetSizeComeFromAWorkerThread();
    void nothingDeliveredWithoutAListedDevice_data();
    void nothingDeliveredWithoutAListedDevice();
    void noFrameEmittedAfterStopCaptureReturns();
    void switchingDeviceWhileCapturingSwitchesPicture();
    void currentDeviceChangeSignal_data();
    void currentDeviceChangeSignal();
    void deviceListChangesReachEveryLiveCamera();
    void destroyingACapturingCameraStopsIt();
    void receiverStoppingOnTheWorkerEndsFramesAndCanRestart();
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
    ZibCamera::setVirtualDevices({});
    ZibCamera(LocalPreviewChannel, false).setCurrentDevice(QString(), true, false);
}

void TestZibCamera::framesOfTheSetSizeComeFromAWorkerThread_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("300 x 300 as the panel asks") << QSize(300, 300) << false;
    QTest::newRow("16:9 mirrored") << QSize(320, 180) << true;
    QTest::newRow("1 x 1") << QSize(1, 1) << false;
}

void TestZibCamera::framesOfTheSetSizeComeFromAWorkerThread()
{
    QFETCH(QSize, size);
    QFETCH(bool, mirrored);
    ZibCamera::setVirtualDevices(kTwoCameras);
    ZibCamera camera(LocalPreviewChannel, mirrored);
    camera.setFrameSize(size);
    camera.setCurrentDevice(QStringLiteral("cam-b"), false, true);
    FrameProbe probe(camera);

    camera.startCapture(0);
    QTRY_VERIFY(probe.count() >= 3);
    camera.stopCapture();

    for (const QImage &frame : probe.frames()) {
        QVERIFY(!frame.isNull());
        QCOMPARE(frame.size(), size);
    }
    for (QThread *thread : probe.threads())
        QVERIFY(thread != QThread::currentThread());
}

void TestZibCamera::nothingDeliveredWithoutAListedDevice_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QSize>("size");
    QTest::newRow("no device set") << QString() << QSize(300, 300);
    QTest::newRow("device not listed") << QStringLiteral("cam-z") << QSize(300, 300);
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

    camera.startCapture(0);
    QTest::qWait(300);
    QCOMPARE(probe.count(), 0);

    // The same capture picks up once device and size are good: it kept running meanwhile.
    ZibCamera::setVirtualDevices({{QStringLiteral("cam-z"), QStringLiteral("Plugged in")}});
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
    // Busy for most of each frame period, so most stops land in the middle of an emission.
    FrameProbe probe(camera, 25);

    // Several rounds, stopping at different points of the frame period.
    for (int round = 0; round < 5; ++round) {
        const int before = probe.count();
        camera.startCapture(0);
        QVERIFY(camera.isCapturing());
        QTRY_VERIFY(probe.count() > before);
        QTest::qWait(round * 7);
        camera.stopCapture();
        QVERIFY(!camera.isCapturing());
        const int atStop = probe.count();
        QTest::qWait(200);
        QCOMPARE(probe.count(), atStop);
    }
    // Stopping twice, or a camera that never started, is harmless.
    camera.stopCapture();
    ZibCamera idle(LocalPreviewChannel, false);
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
    const std::vector<QImage> fromA = probe.frames();
    // Two frames of one device differ only in their moving parts.
    QVERIFY(colourDistance(bottomTint(fromA.front()), bottomTint(fromA.back())) < 30);

    camera.setCurrentDevice(QStringLiteral("cam-b"), false, true);
    const int switchedAt = probe.count();
    QTRY_VERIFY(probe.count() >= switchedAt + 2);
    camera.stopCapture();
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
    camera.setCurrentDevice(start, false, false);
    QSignalSpy spy(&camera, &ZibCameraBase::currentDeivceChanged);

    camera.setCurrentDevice(next, false, notify);
    QCOMPARE(camera.getCurrentDevice(), next);
    QCOMPARE(spy.count(), emitted);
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
    QCOMPARE(firstSpy.count(), 1);
    QCOMPARE(secondSpy.count(), 1);
    QCOMPARE(first.getDeviceList(), one);
    QCOMPARE(second.getDeviceList(), one);

    ZibCamera::setVirtualDevices(one);
    QCOMPARE(firstSpy.count(), 1);

    // Another thread may change the list; the cameras still hear of it.
    std::thread([] { ZibCamera::setVirtualDevices({}); }).join();
    QCOMPARE(firstSpy.count(), 2);
    QCOMPARE(secondSpy.count(), 2);
    QVERIFY(first.getDeviceList().empty());

    ZibCamera later(LocalPreviewChannel, false);
    ZibCamera::setVirtualDevices(kTwoCameras);
    QCOMPARE(later.getDeviceList(), kTwoCameras);
}

void TestZibCamera::destroyingACapturingCameraStopsIt()
{
    ZibCamera::setVirtualDevices(kTwoCameras);
    auto camera = std::make_unique<ZibCamera>(LocalPreviewChannel, false);
    camera->setFrameSize(QSize(300, 300));
    camera->setCurrentDevice(QStringLiteral("cam-a"), false, true);
    std::atomic<int> frames{0};
    QObject context;
    QObject::connect(
        camera.get(), &ZibCameraBase::imageReady, &context, [&frames] { ++frames; },
        Qt::DirectConnection);
    camera->startCapture(0);
    QTRY_VERIFY(frames > 0);

    camera.reset();
    const int atDestruction = frames;
    QTest::qWait(150);
    QCOMPARE(int(frames), atDestruction);
}

void TestZibCamera::receiverStoppingOnTheWorkerEndsFramesAndCanRestart()
{
    // Outlives the camera, which joins its worker when it goes.
    QObject context;
    ZibCamera::setVirtualDevices(kTwoCameras);
    ZibCamera camera(LocalPreviewChannel, false);
    camera.setFrameSize(QSize(64, 48));
    camera.setCurrentDevice(QStringLiteral("cam-a"), false, false);
    // A receiver on the emitting thread that wants one frame per capture and stops it from there.
    std::atomic<int> frames{0};
    std::atomic<bool> restartOnWorker{false};
    QObject::connect(
        &camera, &ZibCameraBase::imageReady, &context,
        [&] {
            ++frames;
            camera.stopCapture();
            if (restartOnWorker.exchange(false))
                camera.startCapture(0);
        },
        Qt::DirectConnection);

    for (int round = 1; round <= 3; ++round) {
        camera.startCapture(0);
        QTRY_COMPARE(int(frames), round);
        QTest::qWait(150);
        QCOMPARE(int(frames), round);
    }
    // Stopped and started again within one frame, on the worker: the capture carries on.
    restartOnWorker = true;
    camera.startCapture(0);
    QTRY_VERIFY(frames >= 5);
    QTRY_VERIFY(!camera.isCapturing());
}

void TestZibCamera::persistedDeviceIsWhereLaterCamerasStart()
{
    ZibCamera camera(LocalPreviewChannel, false);
    camera.setCurrentDevice(QStringLiteral("cam-b"), false, false);
    QCOMPARE(ZibCamera(LocalPreviewChannel, false).getCurrentDevice(), QString());

    camera.setCurrentDevice(QStringLiteral("cam-a"), true, false);
    QCOMPARE(ZibCamera(LocalPreviewChannel, false).getCurrentDevice(), QStringLiteral("cam-a"));
}

QTEST_MAIN(TestZibCamera)
#include "tst_zibcamera.moc"
