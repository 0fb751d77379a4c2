#include "benchrows.h"
#include "samerunsamples.h"

#include <zibcamera.h>

#include <QAbstractButton>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace {

// ---- B4: one camera frame, against GStreamer alone making the same frame -------------------

enum class Source { Bgrx, Yuy2, Mjpeg };

const char *sourceName(Source source)
{
    switch (source) {
    case Source::Bgrx:
        return "BGRx";
    case Source::Yuy2:
        return "YUY2";
    case Source::Mjpeg:
        break;
    }
    return "MJPEG";
}

// A live test pattern at 30 frames a second as a webcam sends it: raw in its own format, or
// JPEG-coded.
QString sourceDescription(Source source, const QSize &size)
{
    const QString raw = QStringLiteral("videotestsrc is-live=true pattern=smpte ! "
                                       "video/x-raw,%1width=%2,height=%3,framerate=30/1")
                            .arg(source == Source::Bgrx   ? QStringLiteral("format=BGRx,")
                                 : source == Source::Yuy2 ? QStringLiteral("format=YUY2,")
                                                          : QString())
                            .arg(size.width())
                            .arg(size.height());
    return source == Source::Mjpeg ? raw + QStringLiteral(" ! jpegenc ! image/jpeg") : raw;
}

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Lets the event loop run (and sleep) for @p ms, as the host's does between two frames.
void paced(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU time of the whole process and of the GUI thread, and frames, over a span of wall time.
struct Span
{
    double process = 0;
    double gui = 0;
    double wall = 0;
    int frames = 0;

    template<typename Frames>
    static Span measure(int ms, const Frames &frames)
    {
        const int framesBefore = frames();
        const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double gui = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto wall = std::chrono::steady_clock::now();
        // The host's event loop sleeps until a frame or a repaint is due; a polling wait would
        // wake the GUI thread every few ms and charge its polling to the frames.
        paced(ms);
        Span span;
        span.process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process;
        span.gui = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - gui;
        span.wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        span.frames = frames() - framesBefore;
        return span;
    }
};

// The frame the camera step shows, as GStreamer alone makes it: decoded where the source is
// coded, converted, cropped to a square in the middle and scaled to the panel's 300 x 300.
QString sameFrameTail(Source source, const char *method)
{
    return (source == Source::Mjpeg ? QStringLiteral(" ! decodebin") : QString()) +
           QStringLiteral(" ! videoconvert ! aspectratiocrop aspect-ratio=1/1 ! videoscale "
                          "method=%1 ! video/x-raw,format=BGRx,width=300,height=300")
               .arg(QLatin1String(method));
}

// CPU time per frame of a pipeline from @p line to a sink that drops the frames.
Span pipelineAlone(const QString &line, int warmUpMs, int ms)
{
    const QString launch = line + QStringLiteral(" ! fakesink name=sink signal-handoffs=true");
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(launch.toUtf8().constData(), &error);
    if (error || !pipeline) {
        g_clear_error(&error);
        if (pipeline)
            gst_object_unref(pipeline);
        return Span();
    }
    std::atomic_int frames{0};
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_signal_connect(sink, "handoff",
                     G_CALLBACK(+[](GstElement *, GstBuffer *, GstPad *, gpointer counter) {
                         ++*static_cast<std::atomic_int *>(counter);
                     }),
                     &frames);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    paced(warmUpMs);
    const Span span = Span::measure(ms, [&frames] { return frames.load(); });
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return span;
}

double perFrame(const Span &span)
{
    return span.frames > 0 ? span.process / span.frames : 0;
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

// The live camera step fed by the source through the camera library's real pipeline, the GUI
// thread showing each frame, refitting the crop view and redoing the crop and previews: its CPU
// time per frame shown, all threads of the process, against that of GStreamer alone making the
// same frame (bilinear; lanczos given beside it), both measured in the same iteration and both
// without what the source itself costs (the test pattern and, for MJPEG, its encoder), timed
// alone in the same iteration. And the GUI thread's share of one core at 30 frames a second.
void cameraFrame(benchmark::State &state, Source source, QSize size)
{
    gst_init(nullptr, nullptr);
    const int warmUpMs = BenchRows::smoke() ? 300 : 700;
    const int spanMs = BenchRows::smoke() ? 300 : 2000;
    const QString description = sourceDescription(source, size);
    ZibCamera::setPipelineDevices({{QStringLiteral("Bench pattern"), description}});
    std::vector<double> path;
    std::vector<double> bilinear;
    std::vector<double> lanczos;
    std::vector<double> sourceCost;
    std::vector<double> gui;
    std::vector<double> fps;
    for (auto _ : state) {
        const Span alone = pipelineAlone(description, warmUpMs, spanMs);
        const Span bilinearSpan = pipelineAlone(
            description + sameFrameTail(source, "bilinear2"), warmUpMs, spanMs);
        const Span lanczosSpan =
            pipelineAlone(description + sameFrameTail(source, "lanczos"), warmUpMs, spanMs);
        if (alone.frames < 3 || bilinearSpan.frames < 3 || lanczosSpan.frames < 3) {
            state.SkipWithError("the source alone delivers no frames");
            break;
        }
        Span camera;
        {
            PanelRig rig;
            PaintCounter previews(
                rig.panel().findChild<QWidget *>(QStringLiteral("label_preview_large")));
            static_cast<QAbstractButton *>(rig.button("pushButton_camera"))->click();
            // The pipeline's first frames come late and in bursts; only the steady stream counts.
            paced(warmUpMs);
            camera = Span::measure(spanMs, [&previews] { return previews.count; });
        }
        if (camera.frames < 3) {
            state.SkipWithError("the camera step shows no frames");
            break;
        }
        const double own = perFrame(alone);
        sourceCost.push_back(own);
        path.push_back(perFrame(camera) - own);
        bilinear.push_back(perFrame(bilinearSpan) - own);
        lanczos.push_back(perFrame(lanczosSpan) - own);
        gui.push_back(camera.gui / camera.frames);
        fps.push_back(camera.frames / camera.wall);
        state.SetIterationTime(path.back());
    }
    ZibCamera::setPipelineDevices({});
    if (path.empty())
        return;
    const double figure = SameRunSamples::median(path) * 1e3;
    const double base = SameRunSamples::median(bilinear) * 1e3;
    const double lanczosBase = SameRunSamples::median(lanczos) * 1e3;
    const double guiMs = SameRunSamples::median(gui) * 1e3;
    state.counters["figure"] = figure;
    state.counters["baseline"] = base;
    state.counters["ratio"] = figure / base;
    // A raw BGRx source leaves GStreamer nothing to convert, so the frame's own handling weighs
    // more against it.
    state.counters["ratio_max"] = source == Source::Bgrx ? 1.5 : 1.2;
    state.counters["info_lanczos_baseline"] = lanczosBase;
    state.counters["info_lanczos_ratio"] = figure / lanczosBase;
    state.counters["info_source_ms"] = SameRunSamples::median(sourceCost) * 1e3;
    // Busy share of one core at 30 frames a second, in per cent.
    state.counters["gui_core_at_30fps_pct"] = guiMs * 30 / 10;
    state.counters["gui_core_at_30fps_pct_max"] = 5.0;
    state.counters["info_gui_ms"] = guiMs;
    state.counters["info_fps"] = SameRunSamples::median(fps);
    state.SetLabel("ms");
}

} // namespace

void BenchRows::registerCameraRows()
{
    for (const QSize &size : {QSize(640, 480), QSize(1280, 720)}) {
        if (BenchRows::smoke() && size.width() > 640)
            continue;
        for (const Source source : {Source::Bgrx, Source::Yuy2, Source::Mjpeg}) {
            const std::string name = std::string("B4_cameraFrame/") + sourceName(source) + "/" +
                                     std::to_string(size.width()) + "x" +
                                     std::to_string(size.height());
            benchmark::RegisterBenchmark(name.c_str(), cameraFrame, source, size)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(BenchRows::smoke() ? 1 : 3);
        }
    }
}
