#include "benchrows.h"
#include "samerunsamples.h"

#include <framefitter.h>
#include <zibcamera.h>

#include <QAbstractButton>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <vector>

namespace {

// ---- B4: one camera frame ------------------------------------------------------------------

double threadCpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

// Lets the event loop run (and sleep) for @p ms, as the host's does between two frames.
void paced(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the repaints of a widget: the live previews repaint once for every frame shown.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The live camera step fed by a test pattern of @p source through the real pipeline: the
// backend crops and scales on its workers; the GUI thread shows the frame, refits the crop view
// and redoes the crop and previews, ~30 times a second. The figure is the GUI thread's CPU time
// per frame plus the backend's crop and scale of one frame, timed apart in the same run.
void cameraFrame(benchmark::State &state, QSize source)
{
    ZibCamera::setPipelineDevices(
        {{QStringLiteral("Bench pattern"),
          QStringLiteral("videotestsrc is-live=true pattern=smpte ! video/x-raw,width=%1,height=%2")
              .arg(source.width())
              .arg(source.height())}});
    // A frame as the camera delivers it, for the baseline.
    QImage frame;
    {
        ZibCamera grabber(Channel(0), false);
        grabber.setFrameSize(QSize(300, 300));
        grabber.setCurrentDevice(QStringLiteral("Bench pattern"), false, false);
        QObject::connect(&grabber, &ZibCameraBase::imageReady,
                         [&frame](const QImage &image) { frame = image; });
        grabber.startCapture(0);
        for (int i = 0; i < 300 && frame.isNull(); ++i)
            QTest::qWait(10);
        grabber.stopCapture();
    }
    if (frame.isNull()) {
        state.SkipWithError("the test pattern delivers no frame");
        return;
    }
    PanelRig rig;
    PaintCounter previews(rig.panel().findChild<QWidget *>(QStringLiteral("label_preview_large")));
    static_cast<QAbstractButton *>(rig.button("pushButton_camera"))->click();
    // The pipeline's first frames come late and in bursts; only the steady stream counts.
    QTest::qWait(BenchRows::smoke() ? 300 : 700);
    // The baseline's frame, and a camera picture of the source's size for the backend's fit.
    const QImage own = frame.convertToFormat(QImage::Format_RGB888);
    QImage picture(source, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    std::vector<double> baseline;
    std::vector<double> hot;
    std::vector<double> fits;
    for (auto _ : state) {
        const int framesBefore = previews.count;
        const double gui = threadCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double process = threadCpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto wall = std::chrono::steady_clock::now();
        // The host's event loop sleeps until a frame or a repaint is due; QTest::qWait would wake
        // the GUI thread every 10 ms and charge its polling to the frames.
        paced(BenchRows::smoke() ? 300 : 2000);
        const double guiSeconds = threadCpuSeconds(CLOCK_THREAD_CPUTIME_ID) - gui;
        const double processSeconds = threadCpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process;
        const double wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        const int frames = previews.count - framesBefore;
        if (frames < 3) {
            state.SkipWithError("the camera step shows no frames");
            break;
        }
        // The camera's frames are already in the pixmap's format, so converting one shares its
        // pixels and costs next to nothing; the baseline is the conversion of a frame that must
        // be copied, as one from a camera of another format is. It is timed as the frames are:
        // one every 33 ms with the camera running, not back to back, where the frame would
        // stay in the cache between conversions and look several times cheaper than it is.
        for (int i = 0; i < (BenchRows::smoke() ? 3 : 30); ++i) {
            paced(33);
            baseline.push_back(SameRunSamples::seconds(
                [&] { benchmark::DoNotOptimize(QPixmap::fromImage(own).cacheKey()); }));
            hot.push_back(SameRunSamples::seconds(
                [&] { benchmark::DoNotOptimize(QPixmap::fromImage(own).cacheKey()); }));
            paced(33);
            // The backend's share of a frame, done on its streaming thread: the same crop and
            // scale of a picture of the source's size.
            fits.push_back(SameRunSamples::seconds(
                [&] { benchmark::DoNotOptimize(FrameFitter::fit(picture, frame.size(), false)); }));
        }
        const double guiMs = guiSeconds / frames * 1e3;
        const double fitMs = SameRunSamples::median(fits) * 1e3;
        const double figure = guiMs + fitMs;
        state.SetIterationTime(figure / 1e3);
        const double base = SameRunSamples::median(baseline) * 1e3;
        state.counters["figure"] = figure;
        state.counters["baseline"] = base;
        state.counters["ratio"] = figure / base;
        state.counters["ratio_max"] = 10.0;
        // Busy share of one core at 30 frames a second.
        state.counters["gui_core_at_30fps_pct"] = guiMs * 30 / 10;
        state.counters["gui_core_at_30fps_pct_max"] = 50.0;
        state.counters["info_gui_ms"] = guiMs;
        state.counters["info_backend_fit_ms"] = fitMs;
        state.counters["info_baseline_back_to_back_ms"] = SameRunSamples::median(hot) * 1e3;
        state.counters["info_fps"] = frames / wallSeconds;
        state.counters["info_process_cpu_ms_per_frame"] = processSeconds / frames * 1e3;
        state.SetLabel("ms");
    }
    ZibCamera::setPipelineDevices({});
}

} // namespace

void BenchRows::registerCameraRows()
{
    for (const QSize &source : {QSize(640, 480), QSize(1280, 720)}) {
        if (BenchRows::smoke() && source.width() > 640)
            continue;
        const std::string name = "B4_cameraFrame/" + std::to_string(source.width()) + "x" +
                                 std::to_string(source.height());
        benchmark::RegisterBenchmark(name.c_str(), cameraFrame, source)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(BenchRows::smoke() ? 1 : 3);
    }
}
