#include <childprocess.h>
#include <framefitter.h>
#include <gstcameraregistry.h>
#include <pixelhelpers.h>
#include <zibcamera.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <iostream>
#include <numeric>
#include <thread>
#include <vector>

// The real backend runs GStreamer pipelines; pipeline devices over videotestsrc stand in for a
// webcam, through the same pipeline and code.
namespace {

const QString kDevice = QStringLiteral("Test pattern");
const char *const kWithoutPlugins = "--capture-without-plugins";
const char *const kCameraThenQuit = "--camera-then-quit";
const char *const kCameraLingers = "--camera-lingers";

// SMPTE bars: white, yellow, cyan, green, magenta, red, blue across the top two thirds, a strip of
// blue, black, magenta, black, cyan, black, white below them, and noise at the bottom right.
QString barsOf(const QSize &size)
{
    return QStringLiteral(
               "videotestsrc is-live=true pattern=smpte ! video/x-raw,width=%1,height=%2")
        .arg(size.width())
        .arg(size.height());
}

// Makes colour bars of @p source the only pipeline device, and @p camera ready to capture them.
void aimAtBars(ZibCamera &camera, const QSize &source, const QSize &frameSize = QSize(300, 300))
{
    ZibCamera::setPipelineDevices({{kDevice, barsOf(source)}});
    camera.setFrameSize(frameSize);
    camera.setCurrentDevice(kDevice, false, false);
}

// Makes @p description the only pipeline device, and @p camera ready to capture it.
void aimAt(ZibCamera &camera, const QString &description)
{
    ZibCamera::setPipelineDevices({{kDevice, description}});
    camera.setFrameSize(QSize(300, 300));
    camera.setCurrentDevice(kDevice, false, false);
}

// One warning of the camera about the test device, its reason matching @p reason.
void expectWarning(const QString &reason)
{
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(
            QStringLiteral("^Camera \"%1\": %2").arg(QRegularExpression::escape(kDevice), reason)));
}

using Expected = QVector<QPair<QPoint, QColor>>;

// Records the frames a camera delivers and the thread each came on.
class FrameRecorder : public QObject
{
public:
    explicit FrameRecorder(ZibCamera &camera)
    {
        connect(&camera, &ZibCameraBase::imageReady, this, [this](const QImage &frame) {
            frames.push_back(frame);
            threads.push_back(QThread::currentThread());
        });
    }
    int count() const { return int(frames.size()); }

    std::vector<QImage> frames;
    std::vector<QThread *> threads;
};

int entriesIn(const char *folder)
{
    return int(QDir(QString::fromLatin1(folder))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

qint64 residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4 : -1;
}

// The first frame of @p description at @p frameSize.
QImage firstFrame(const QString &description, const QSize &frameSize)
{
    ZibCamera camera(LocalPreviewChannel, false);
    aimAt(camera, description);
    camera.setFrameSize(frameSize);
    FrameRecorder recorder(camera);
    camera.startCapture(0);
    if (!QTest::qWaitFor([&recorder] { return recorder.count() > 0; }, 10000))
        return QImage();
    camera.stopCapture();
    return recorder.frames.front();
}

bool hasVideoDevices()
{
    return !QDir(QStringLiteral("/dev"))
                .entryList({QStringLiteral("video*")}, QDir::System)
                .isEmpty();
}

} // namespace

class TestGstCamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void framesAreTheMiddleOfThePicture_data();
    void framesAreTheMiddleOfThePicture();
    void framesKeepTheDetailOfQtsSmoothScale_data();
    void framesKeepTheDetailOfQtsSmoothScale();
    void frameSizeChangedWhileCapturing();
    void sourceWhoseSizeChangesMidStream();
    void aboutThirtyFramesASecond();
    void stopReturnsPromptlyAndNothingFollows();
    void slowReceiverGetsOneFrameNotABacklog();
    void brokenSourcesGiveNoFrames_data();
    void brokenSourcesGiveNoFrames();
    void sourceThatGoesEndsTheCaptureUntilRestarted_data();
    void sourceThatGoesEndsTheCaptureUntilRestarted();
    void pipelineDevicesAreListedAndFollowed();
    void hundredStartStopCyclesLeaveNothingBehind();
    void withoutWebcamNothingIsListed();
    void withoutPluginsNothingIsListedOrCaptured();
    void gstreamerStartsOnlyForAProcessThatStays_data();
    void gstreamerStartsOnlyForAProcessThatStays();
};

void TestGstCamera::initTestCase()
{
    ZibCamera warmUp(LocalPreviewChannel, false);
    // The first use scans GStreamer's plug-ins when no registry was cached yet.
    QVERIFY(GstCameraRegistry::instance().waitUntilReady(60000));
}

void TestGstCamera::cleanup()
{
    ZibCamera::setPipelineDevices({});
    ZibCamera::setVirtualDevices({});
    QCOMPARE(ZibCamera::capturingCount(), 0);
}

void TestGstCamera::framesAreTheMiddleOfThePicture_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<Expected>("expected");
    const QColor white(255, 255, 255), yellow(255, 255, 0), green(0, 255, 0), red(255, 0, 0),
        blue(0, 0, 255), black(0, 0, 0);
    // A frame point (x, y) shows the source at the crop's origin plus (x, y) times the scale;
    // the first two points of each row would show other bars if the whole picture were squeezed
    // in.
    QTest::newRow("640 x 480 into 300 x 300: x from 80, scale 1.6")
        << QSize(640, 480) << QSize(300, 300) << false
        << Expected{{{20, 50}, yellow}, {{280, 50}, red}, {{150, 50}, green}};
    QTest::newRow("1280 x 720 into 300 x 300: x from 280, scale 2.4")
        << QSize(1280, 720) << QSize(300, 300) << false
        << Expected{{{20, 50}, yellow}, {{280, 50}, red}, {{150, 50}, green}};
    QTest::newRow("1280 x 720 into 320 x 180: all of it, scale 4")
        << QSize(1280, 720) << QSize(320, 180) << false
        << Expected{{{10, 50}, white}, {{310, 50}, blue}, {{160, 50}, green}};
    QTest::newRow("640 x 480 into 320 x 180: y from 60, scale 2")
        << QSize(640, 480) << QSize(320, 180) << false
        << Expected{{{60, 125}, yellow}, {{300, 10}, blue}, {{60, 10}, yellow}};
    QTest::newRow("portrait 480 x 640 into 300 x 300: y from 80, scale 1.6")
        << QSize(480, 640) << QSize(300, 300) << false
        << Expected{{{60, 240}, black}, {{150, 150}, green}, {{60, 10}, yellow}};
    QTest::newRow("mirrored 640 x 480 into 300 x 300")
        << QSize(640, 480) << QSize(300, 300) << true
        << Expected{{{20, 50}, red}, {{280, 50}, yellow}, {{150, 50}, green}};
}

void TestGstCamera::framesAreTheMiddleOfThePicture()
{
    QFETCH(QSize, source);
    QFETCH(QSize, frameSize);
    QFETCH(bool, mirrored);
    QFETCH(Expected, expected);
    ZibCamera camera(LocalPreviewChannel, mirrored);
    aimAtBars(camera, source, frameSize);
    FrameRecorder recorder(camera);
    camera.startCapture(0);
    QVERIFY(camera.isCapturing());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() >= 3, 10000);
    camera.stopCapture();

    for (size_t i = 0; i < recorder.frames.size(); ++i) {
        const QImage &frame = recorder.frames[i];
        QCOMPARE(frame.size(), frameSize);
        QCOMPARE(frame.devicePixelRatio(), 1.0);
        // Made on the streaming thread, delivered on the camera's.
        QCOMPARE(recorder.threads[i], QThread::currentThread());
        for (const auto &point : expected) {
            const QColor got = frame.pixelColor(point.first);
            QVERIFY2(PixelHelpers::near(got, point.second, 40),
                     qPrintable(QStringLiteral("frame %1 at (%2, %3): %4, expected %5")
                                    .arg(i)
                                    .arg(point.first.x())
                                    .arg(point.first.y())
                                    .arg(got.name(), point.second.name())));
        }
    }
}

void TestGstCamera::framesKeepTheDetailOfQtsSmoothScale_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("frameSize");
    // Webcams' raw formats, and the one their JPEG decodes to; YUV colour is subsampled.
    for (const char *format : {"BGRx", "YUY2", "NV12", "I420"}) {
        for (const QSize &source : {QSize(640, 480), QSize(1280, 720)}) {
            QTest::addRow("%s %dx%d", format, source.width(), source.height())
                << QString::fromLatin1(format) << source << QSize(300, 300);
        }
    }
    QTest::newRow("I420 640x480 into 320 x 180") << "I420" << QSize(640, 480) << QSize(320, 180);
}

void TestGstCamera::framesKeepTheDetailOfQtsSmoothScale()
{
    QFETCH(QString, format);
    QFETCH(QSize, source);
    QFETCH(QSize, frameSize);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("scene.png"));
    QVERIFY(PixelHelpers::scenePicture(source).save(path));
    const QString description =
        QStringLiteral("filesrc location=\"%1\" ! pngdec ! videoconvert ! video/x-raw,format=%2 "
                       "! imagefreeze is-live=true")
            .arg(path, format);
    // The source's frame whole, in its own pixels, and the middle of it as Qt scales it.
    const QImage whole = firstFrame(description, source);
    QCOMPARE(whole.size(), source);
    const QImage expected = FrameFitter::fit(whole, frameSize, false);
    const QImage frame = firstFrame(description, frameSize);
    QCOMPARE(frame.size(), frameSize);
    const double quality = PixelHelpers::psnr(frame, expected);
    // GStreamer's own way to the same frame: all of the picture converted, then cut and scaled.
    const int divisor = std::gcd(frameSize.width(), frameSize.height());
    const QImage converted = firstFrame(
        description + QStringLiteral(" ! videoconvert ! aspectratiocrop aspect-ratio=%1/%2 ! "
                                     "videoscale method=bilinear2 ! "
                                     "video/x-raw,format=BGRx,width=%3,height=%4")
                          .arg(frameSize.width() / divisor)
                          .arg(frameSize.height() / divisor)
                          .arg(frameSize.width())
                          .arg(frameSize.height()),
        frameSize);
    const double convertedQuality = PixelHelpers::psnr(converted, expected);
    const QString report = QStringLiteral("%1 dB, converted whole %2 dB")
                               .arg(quality, 0, 'f', 2)
                               .arg(convertedQuality, 0, 'f', 2);
    qInfo("%s", qPrintable(report));
    // Cutting before converting loses none of the subsampled colour's detail, and the frame stays
    // near Qt's scaling.
    QVERIFY2(quality >= convertedQuality - 1, qPrintable(report));
    QVERIFY2(quality >= 40, qPrintable(report));
}

void TestGstCamera::frameSizeChangedWhileCapturing()
{
    ZibCamera camera(LocalPreviewChannel, false);
    aimAtBars(camera, QSize(640, 480));
    FrameRecorder recorder(camera);
    camera.startCapture(0);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() >= 2, 10000);
    camera.setFrameSize(QSize(320, 180));
    // A frame made before the change may still be on its way.
    QCoreApplication::processEvents();
    const int changed = recorder.count();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() >= changed + 5, 10000);
    camera.stopCapture();
    for (int i = changed; i < recorder.count(); ++i) {
        const QImage &frame = recorder.frames[size_t(i)];
        QCOMPARE(frame.size(), QSize(320, 180));
        // y from 60, scale 2: yellow at the left, blue at the right top.
        QVERIFY(PixelHelpers::near(frame.pixelColor(60, 125), QColor(255, 255, 0), 40));
        QVERIFY(PixelHelpers::near(frame.pixelColor(300, 10), QColor(0, 0, 255), 40));
    }
}

void TestGstCamera::sourceWhoseSizeChangesMidStream()
{
    // Pictures of 4:3 and 16:9 in turn, red where a frame must not reach and a colour of each
    // size in the middle square.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::pair<QSize, QColor> pictures[] = {{QSize(640, 480), QColor(0, 255, 0)},
                                                 {QSize(1280, 720), QColor(0, 0, 255)}};
    for (int i = 0; i < 2; ++i) {
        QImage picture(pictures[i].first, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const int side = picture.height();
        QPainter(&picture).fillRect(QRect((picture.width() - side) / 2, 0, side, side),
                                    pictures[i].second);
        QVERIFY(picture.save(dir.filePath(QStringLiteral("picture%1.png").arg(i))));
    }
    ZibCamera camera(LocalPreviewChannel, false);
    aimAt(camera, QStringLiteral("multifilesrc location=\"%1\" loop=true stop-index=1 "
                                 "caps=image/png,framerate=15/1 ! pngdec")
                      .arg(dir.filePath(QStringLiteral("picture%d.png"))));
    FrameRecorder recorder(camera);
    camera.startCapture(0);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() >= 8, 10000);
    camera.stopCapture();
    QSet<QRgb> middles;
    for (size_t i = 0; i < recorder.frames.size(); ++i) {
        const QImage &frame = recorder.frames[i];
        QCOMPARE(frame.size(), QSize(300, 300));
        const QColor middle = frame.pixelColor(150, 150);
        middles.insert(middle.rgb());
        for (const QPoint &point : {QPoint(2, 150), QPoint(297, 150), QPoint(150, 2)})
            QVERIFY2(PixelHelpers::near(frame.pixelColor(point), middle, 40),
                     qPrintable(QStringLiteral("frame %1 at (%2, %3): %4")
                                    .arg(i)
                                    .arg(point.x())
                                    .arg(point.y())
                                    .arg(frame.pixelColor(point).name())));
    }
    QCOMPARE(middles, (QSet<QRgb>{qRgb(0, 255, 0), qRgb(0, 0, 255)}));
}

void TestGstCamera::aboutThirtyFramesASecond()
{
    ZibCamera camera(LocalPreviewChannel, false);
    // The bars move 3 pixels to the side in each picture, so no two of the first 640 pictures
    // are alike.
    aimAt(camera, QStringLiteral("videotestsrc is-live=true pattern=smpte horizontal-speed=3 ! "
                                 "video/x-raw,width=640,height=480,framerate=30/1"));
    FrameRecorder recorder(camera);
    camera.startCapture(0);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() >= 1, 10000);
    const int first = recorder.count();
    QTest::qWait(2000);
    const int perTwoSeconds = recorder.count() - first;
    camera.stopCapture();
    // The source runs at 30 a second; a busy machine may drop some, none come twice.
    QVERIFY2(perTwoSeconds >= 10 && perTwoSeconds <= 66,
             qPrintable(QString::number(perTwoSeconds)));
    QSet<QByteArray> seen;
    for (size_t i = 0; i < recorder.frames.size(); ++i) {
        const QImage &frame = recorder.frames[i];
        const QByteArray pixels(reinterpret_cast<const char *>(frame.constBits()),
                                int(frame.sizeInBytes()));
        QVERIFY2(!seen.contains(pixels), qPrintable(QStringLiteral("frame %1 came before").arg(i)));
        seen.insert(pixels);
    }
}

void TestGstCamera::stopReturnsPromptlyAndNothingFollows()
{
    ZibCamera camera(LocalPreviewChannel, false);
    aimAtBars(camera, QSize(1280, 720));
    FrameRecorder recorder(camera);
    for (int round = 0; round < 3; ++round) {
        const int before = recorder.count();
        camera.startCapture(0);
        QCOMPARE(ZibCamera::capturingCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.count() > before, 10000);
        // A frame made while this thread is busy is waiting for delivery when the stop comes.
        QThread::msleep(100);
        QElapsedTimer stopping;
        stopping.start();
        camera.stopCapture();
        // Generous: only a stop that waits on the stream (a hang) takes this long.
        QVERIFY2(stopping.elapsed() < 2000, qPrintable(QString::number(stopping.elapsed())));
        QVERIFY(!camera.isCapturing());
        QCOMPARE(ZibCamera::capturingCount(), 0);
        const int atStop = recorder.count();
        QTest::qWait(300);
        QCOMPARE(recorder.count(), atStop);
    }
}

void TestGstCamera::slowReceiverGetsOneFrameNotABacklog()
{
    ZibCamera camera(LocalPreviewChannel, false);
    aimAtBars(camera, QSize(640, 480));
    FrameRecorder recorder(camera);
    camera.startCapture(0);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() >= 2, 10000);

    // Some 15 frames are made while this thread cannot take them; only the newest reaches it.
    QThread::msleep(500);
    const int before = recorder.count();
    QCoreApplication::processEvents();
    const int delivered = recorder.count() - before;
    camera.stopCapture();
    // One, or two if a new frame came while the first was delivered.
    QVERIFY2(delivered >= 1 && delivered <= 2, qPrintable(QString::number(delivered)));
}

void TestGstCamera::brokenSourcesGiveNoFrames_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("failsAtOnce");
    QTest::newRow("does not parse") << "videotestsrc ! ! ("
                                    << "cannot build" << true;
    QTest::newRow("unknown element") << "avatarkit_no_such_source"
                                     << "cannot build" << true;
    // Both caps filters hold for their links, so the conflict shows only when the stream starts.
    QTest::newRow("caps cannot be met")
        << "videotestsrc is-live=true ! video/x-raw,width=640,height=480 ! identity ! "
           "video/x-raw,width=320,height=240"
        << "" << false;
    QTest::newRow("device cannot be opened") << "v4l2src device=/dev/avatarkit-no-such-camera"
                                             << "" << false;
}

void TestGstCamera::brokenSourcesGiveNoFrames()
{
    QFETCH(QString, description);
    QFETCH(QString, warning);
    QFETCH(bool, failsAtOnce);
    expectWarning(warning);
    ZibCamera camera(LocalPreviewChannel, false);
    aimAt(camera, description);
    FrameRecorder recorder(camera);

    QElapsedTimer starting;
    starting.start();
    camera.startCapture(0);
    // Nothing waits for the device on this thread.
    QVERIFY2(starting.elapsed() < 1000, qPrintable(QString::number(starting.elapsed())));
    if (failsAtOnce)
        QVERIFY(!camera.isCapturing());
    QTRY_VERIFY_WITH_TIMEOUT(!camera.isCapturing(), 10000);
    QCOMPARE(ZibCamera::capturingCount(), 0);
    QTest::qWait(300);
    QCOMPARE(recorder.count(), 0);

    // A working description for the same device: the capture, still wanted, picks up.
    ZibCamera::setPipelineDevices({{kDevice, barsOf(QSize(320, 240))}});
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() > 0, 10000);
    QVERIFY(camera.isCapturing());
}

void TestGstCamera::sourceThatGoesEndsTheCaptureUntilRestarted_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("warning");
    // As a webcam that is unplugged: a few frames, then its stream ends or breaks.
    QTest::newRow("stream ends") << "videotestsrc is-live=true num-buffers=5"
                                 << "the picture ended";
    // The stream also ends after the error; the warning names the error itself.
    QTest::newRow("stream breaks") << "videotestsrc is-live=true ! identity error-after=5"
                                   << "(?!the picture ended)";
}

void TestGstCamera::sourceThatGoesEndsTheCaptureUntilRestarted()
{
    QFETCH(QString, description);
    QFETCH(QString, warning);
    ZibCamera camera(LocalPreviewChannel, false);
    aimAt(camera, description);
    FrameRecorder recorder(camera);
    // The failed camera is tried again when the user stops and starts it: the same device gives
    // its few frames anew and ends again.
    for (int round = 0; round < 2; ++round) {
        expectWarning(warning);
        const int before = recorder.count();
        camera.stopCapture();
        camera.startCapture(0);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.count() > before, 10000);

        QTRY_VERIFY_WITH_TIMEOUT(!camera.isCapturing(), 10000);
        QCOMPARE(ZibCamera::capturingCount(), 0);
        const int frames = recorder.count();
        QVERIFY2(frames - before <= 5, qPrintable(QString::number(frames - before)));
        QTest::qWait(300);
        QCOMPARE(recorder.count(), frames);
    }
    camera.stopCapture();
}

void TestGstCamera::pipelineDevicesAreListedAndFollowed()
{
    ZibCamera camera(LocalPreviewChannel, false);
    ZibCamera other(LocalPreviewChannel, false);
    QSignalSpy spy(&camera, &ZibCamera::deviceListChanged);
    QSignalSpy otherSpy(&other, &ZibCamera::deviceListChanged);

    // Told at once on the calling thread, also from another thread; the same list again says
    // nothing.
    ZibCamera::setPipelineDevices({{kDevice, barsOf(QSize(320, 240))}});
    QCOMPARE(spy.count(), 1);
    QCOMPARE(otherSpy.count(), 1);
    ZibCamera::setPipelineDevices({{kDevice, barsOf(QSize(320, 240))}});
    QCOMPARE(spy.count(), 1);
    std::thread([] {
        ZibCamera::setPipelineDevices(
            {{kDevice, barsOf(QSize(320, 240))},
             {QStringLiteral("Ball"), QStringLiteral("videotestsrc is-live=true pattern=ball")}});
    }).join();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(otherSpy.count(), 2);

    // Listed by name beside the virtual devices; a pipeline device hides a virtual namesake.
    ZibCamera::setVirtualDevices(
        {{QStringLiteral("cam-a"), QStringLiteral("Front")}, {kDevice, QStringLiteral("Virtual")}});
    const std::map<QString, QString> expected = {{QStringLiteral("Ball"), QStringLiteral("Ball")},
                                                 {QStringLiteral("cam-a"), QStringLiteral("Front")},
                                                 {kDevice, kDevice}};
    QCOMPARE(camera.getDeviceList(), expected);
    ZibCamera::setVirtualDevices({});

    // Taking the device away while it is captured ends the capture; bringing it back resumes it.
    camera.setFrameSize(QSize(100, 100));
    camera.setCurrentDevice(kDevice, false, false);
    FrameRecorder recorder(camera);
    camera.startCapture(0);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() > 0, 10000);
    QTest::ignoreMessage(QtWarningMsg, "Camera \"Test pattern\": the device is gone");
    ZibCamera::setPipelineDevices({{QStringLiteral("Ball"), QStringLiteral("videotestsrc")}});
    QVERIFY(!camera.isCapturing());
    // A frame made just before may still be on its way; after it, none.
    QCoreApplication::processEvents();
    const int atRemoval = recorder.count();
    QTest::qWait(300);
    QCOMPARE(recorder.count(), atRemoval);
    ZibCamera::setPipelineDevices({{kDevice, barsOf(QSize(320, 240))}});
    QTRY_VERIFY_WITH_TIMEOUT(recorder.count() > atRemoval, 10000);
    QVERIFY(camera.isCapturing());
}

void TestGstCamera::hundredStartStopCyclesLeaveNothingBehind()
{
    ZibCamera camera(LocalPreviewChannel, false);
    aimAtBars(camera, QSize(640, 480));
    // Counts only: keeping the frames would itself take memory.
    int frames = 0;
    connect(&camera, &ZibCameraBase::imageReady, this, [&frames] { ++frames; });
    // Even cycles stop once a frame came, odd ones while the pipeline may still be starting.
    const auto cycle = [&](int i) {
        const int before = frames;
        camera.startCapture(0);
        if (i % 2 == 0)
            QTRY_VERIFY_WITH_TIMEOUT(frames > before, 10000);
        camera.stopCapture();
    };
    // GStreamer makes some threads once, on first use, and keeps a few idle ones for later; the
    // allocator settles its arenas for the streaming threads.
    for (int i = 0; i < 20; ++i)
        cycle(i);
    QCoreApplication::processEvents();
    const int threads = entriesIn("/proc/self/task");
    const int files = entriesIn("/proc/self/fd");
    const qint64 memory = residentKiB();

    for (int i = 0; i < 100; ++i) {
        cycle(i);
        if (QTest::currentTestFailed())
            return;
    }
    // A start cancelled just now lets go of its pipeline on a GStreamer thread, soon after.
    QTRY_VERIFY(entriesIn("/proc/self/fd") <= files);
    QTRY_VERIFY2(entriesIn("/proc/self/task") <= threads + 2,
                 qPrintable(QStringLiteral("%1 threads, %2 before")
                                .arg(entriesIn("/proc/self/task"))
                                .arg(threads)));
    // A pipeline left behind holds some megabytes of buffers; a hundred would show. Under the
    // sanitizers freed blocks wait in a quarantine before they are reused, which a hundred
    // pipelines' worth of freed buffers fills by some megabytes more.
#ifdef AVATARKIT_SANITIZED
    constexpr qint64 kGrowthKiB = 48 * 1024;
#else
    constexpr qint64 kGrowthKiB = 20 * 1024;
#endif
    QVERIFY2(residentKiB() - memory < kGrowthKiB,
             qPrintable(QStringLiteral("%1 KiB more").arg(residentKiB() - memory)));
}

void TestGstCamera::withoutWebcamNothingIsListed()
{
    if (hasVideoDevices())
        QSKIP("this machine has video devices");
    ZibCamera camera(LocalPreviewChannel, false);
    QVERIFY(GstCameraRegistry::instance().isReady());
    QVERIFY(camera.getDeviceList().empty());
    camera.setCurrentDevice(QStringLiteral("/dev/video0"), false, false);
    camera.startCapture(0);
    QTest::qWait(200);
    // Nothing to capture, but nothing failed either: a camera plugged in later would be taken.
    QVERIFY(camera.isCapturing());
    camera.stopCapture();
}

void TestGstCamera::withoutPluginsNothingIsListedOrCaptured()
{
    // A GStreamer that finds no plug-in at all, and has no registry cached: no device monitor,
    // no source, no converter.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QByteArray keys[] = {"GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_PATH_1_0",
                               "GST_REGISTRY_1_0"};
    const QByteArray values[] = {empty.path().toUtf8(), empty.path().toUtf8(),
                                 empty.filePath(QStringLiteral("registry.bin")).toUtf8()};
    for (int i = 0; i < 3; ++i)
        qputenv(keys[i].constData(), values[i]);
    const ChildProcess::Result child = ChildProcess::runSelf({QLatin1String(kWithoutPlugins)});
    for (const QByteArray &key : keys)
        qunsetenv(key.constData());
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(QString::fromUtf8(child.output).trimmed(),
             QStringLiteral("devices 1, frames 0, capturing 0"));
}

void TestGstCamera::gstreamerStartsOnlyForAProcessThatStays_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("started");
    QTest::newRow("quits at once") << QString::fromLatin1(kCameraThenQuit) << false;
    QTest::newRow("stays, never asks") << QString::fromLatin1(kCameraLingers) << true;
}

// A process that makes a camera and quits (a command line rendering a picture) neither starts
// GStreamer nor waits for it at exit; one that stays finds the cameras listed without asking.
// GStreamer writes a registry it is pointed at that does not exist yet, once it has started.
void TestGstCamera::gstreamerStartsOnlyForAProcessThatStays()
{
    QFETCH(QString, mode);
    QFETCH(bool, started);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString registry = folder.filePath(QStringLiteral("registry.bin"));
    qputenv("GST_REGISTRY_1_0", QFile::encodeName(registry));
    const ChildProcess::Result child = ChildProcess::runSelf({mode, registry});
    qunsetenv("GST_REGISTRY_1_0");
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(QFile::exists(registry), started);
}

int main(int argc, char *argv[])
{
    if (argc == 3 &&
        (qstrcmp(argv[1], kCameraThenQuit) == 0 || qstrcmp(argv[1], kCameraLingers) == 0)) {
        QGuiApplication app(argc, argv);
        ZibCamera camera(LocalPreviewChannel, false);
        if (qstrcmp(argv[1], kCameraLingers) == 0) {
            const QString registry = QFile::decodeName(argv[2]);
            QElapsedTimer clock;
            clock.start();
            while (!QFile::exists(registry) && clock.elapsed() < 20000)
                QTest::qWait(20);
        }
        return 0;
    }
    // The second process of withoutPluginsNothingIsListedOrCaptured: lists, and captures from a
    // test pattern for a while.
    if (argc == 2 && qstrcmp(argv[1], kWithoutPlugins) == 0) {
        QGuiApplication app(argc, argv);
        ZibCamera camera(LocalPreviewChannel, false);
        if (!GstCameraRegistry::instance().waitUntilReady(20000))
            return 2;
        ZibCamera::setPipelineDevices({{kDevice, barsOf(QSize(320, 240))}});
        camera.setCurrentDevice(kDevice, false, false);
        int frames = 0;
        QObject::connect(&camera, &ZibCameraBase::imageReady, [&frames] { ++frames; });
        camera.startCapture(0);
        QTest::qWait(500);
        std::cout << "devices " << camera.getDeviceList().size() << ", frames " << frames
                  << ", capturing " << camera.isCapturing() << std::endl;
        return 0;
    }
    QGuiApplication app(argc, argv);
    TestGstCamera test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_gstcamera.moc"
