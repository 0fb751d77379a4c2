#include "avatarmakerbench.h"

#include "benchfixtures.h"
#include "makeavatarwidget.h"
#include "panelrig.h"
#include "processmemory.h"
#include "samerunsamples.h"

#include <zibcamera.h>
#include <zibutils.h>

#include <QAbstractButton>
#include <QEventLoop>
#include <QGraphicsView>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWindow = 296;
constexpr int kSliderEnd = 20;
constexpr int kSteps = 50;

std::vector<int> g_sizes;
bool g_smoke = false;
std::map<std::pair<int, int>, std::unique_ptr<PanelRig>> g_rigs;
std::map<int, std::unique_ptr<PanelRig>> g_openRigs;

const char *encodingName(BenchFixtures::Encoding encoding)
{
    return encoding == BenchFixtures::Progressive ? "progressive" : "baseline";
}

QSize uprightSize(int megapixels)
{
    return BenchFixtures::photoSize(megapixels);
}

// A shown panel holding the baseline photo of @p megapixels, kept for every row of that size.
PanelRig &rigWith(int megapixels, PanelRig::Kind kind = PanelRig::AvatarMaker)
{
    std::unique_ptr<PanelRig> &rig = g_rigs[{kind, megapixels}];
    if (!rig) {
        rig = std::make_unique<PanelRig>(kind);
        rig->open(BenchFixtures::photo(megapixels, BenchFixtures::Baseline, 1));
        PanelRig::settle();
    }
    return *rig;
}

// The baseline of the step and repaint rows: one smooth draw of the window's source rectangle
// of the full picture into an image of the window's size.
class WindowDraw
{
public:
    explicit WindowDraw(const PanelRig &rig)
        : m_picture(rig.picture())
        , m_source(rig.sourceRect())
        , m_target(rig.windowSize(), QImage::Format_ARGB32_Premultiplied)
        , m_painter(&m_target)
    {
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    void operator()()
    {
        m_painter.drawPixmap(QRectF(m_target.rect()), m_picture, QRectF(m_source));
    }
    bool valid() const { return !m_picture.isNull() && !m_source.isEmpty(); }

private:
    QPixmap m_picture;
    QRect m_source;
    QImage m_target;
    QPainter m_painter;
};

// A row timed by hand, run @p iterations times (once in a smoke run): enough for a steady
// median, and a bound on the wall time of rows whose baseline or settling costs more than the
// measured operation.
benchmark::internal::Benchmark *timed(benchmark::internal::Benchmark *row, int iterations)
{
    return row->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(g_smoke ? 1 : iterations);
}

// ---- B1: open a local file to the first previews ------------------------------------------

void openPhoto(benchmark::State &state, PanelRig::Kind kind, int megapixels,
               BenchFixtures::Encoding encoding, int orientation)
{
    const QString path = BenchFixtures::photo(megapixels, encoding, orientation);
    std::unique_ptr<PanelRig> &openRig = g_openRigs[kind];
    if (!openRig)
        openRig = std::make_unique<PanelRig>(kind);
    SameRunSamples samples;
    std::vector<double> dialog;
    for (auto _ : state) {
        QImage bare;
        const double baseline = SameRunSamples::seconds([&] { bare = QImageReader(path).read(); });
        bare = QImage();
        // From the moment the file dialog is gone: what the panel does with the file.
        const PanelRig::OpenTimes times = openRig->open(path);
        samples.add(state, times.picture, baseline);
        dialog.push_back(times.dialog);
        if (openRig->picture().size() != uprightSize(megapixels)) {
            state.SkipWithError("the panel does not show the upright photo");
            break;
        }
        PanelRig::settle();
    }
    samples.report(state, 1.15);
    state.counters["info_dialog_ms"] = SameRunSamples::median(dialog) * 1e3;
}

// ---- B2: one zoom step or drag release ----------------------------------------------------

enum class Step { Slider, Button, Wheel, Release };

const char *stepName(Step step)
{
    switch (step) {
    case Step::Slider:
        return "slider";
    case Step::Button:
        return "button";
    case Step::Wheel:
        return "wheel";
    case Step::Release:
        break;
    }
    return "release";
}

void zoomStep(benchmark::State &state, PanelRig::Kind kind, int megapixels, Step step, int from)
{
    PanelRig &rig = rigWith(megapixels, kind);
    if (from == kSliderEnd)
        from = rig.slider()->maximum();
    rig.zoomTo(from);
    // At the slider's end the only step left is back.
    const bool enlarge = from < rig.slider()->maximum();
    const int to = enlarge ? from + 1 : from - 1;
    SameRunSamples samples;
    int direction = 1;
    for (auto _ : state) {
        WindowDraw draw(rig);
        if (!draw.valid()) {
            state.SkipWithError("the crop window shows no picture");
            break;
        }
        const double baseline = SameRunSamples::seconds(draw);
        double measured = 0;
        switch (step) {
        case Step::Slider:
            measured = SameRunSamples::seconds([&] { rig.slider()->setValue(to); });
            break;
        case Step::Button: {
            auto *button = static_cast<QAbstractButton *>(rig.zoomButton(enlarge));
            measured = SameRunSamples::seconds([&] { button->click(); });
            break;
        }
        case Step::Wheel:
            measured = SameRunSamples::seconds([&] { rig.wheel(enlarge); });
            break;
        case Step::Release:
            // Back and forth, so that the window stays over the middle of the picture.
            rig.dragBy(40 * direction);
            direction = -direction;
            measured = SameRunSamples::seconds([&] { rig.release(); });
            break;
        }
        samples.add(state, measured, baseline);
        if (step != Step::Release && rig.slider()->value() != to) {
            state.SkipWithError("the step did not move the slider");
            break;
        }
        if (rig.finishedPicture().isNull()) {
            state.SkipWithError("no finished picture after the step");
            break;
        }
        if (step != Step::Release)
            rig.slider()->setValue(from);
        PanelRig::settle();
    }
    samples.report(state, 3.0);
}

// ---- B3: one repaint of the crop view -----------------------------------------------------

// @p scrolled: the view moves by a pixel before each repaint, as in a drag, so that nothing
// drawn for the last repaint can be reused.
void repaint(benchmark::State &state, PanelRig::Kind kind, int megapixels, int sliderValue,
             bool scrolled)
{
    PanelRig &rig = rigWith(megapixels, kind);
    rig.zoomTo(sliderValue == kSliderEnd ? rig.slider()->maximum() : sliderValue);
    QWidget *viewport = rig.view()->viewport();
    QScrollBar *scroll = rig.view()->horizontalScrollBar();
    SameRunSamples samples;
    int direction = 1;
    for (auto _ : state) {
        if (scrolled) {
            if (scroll->value() + direction > scroll->maximum() ||
                scroll->value() + direction < scroll->minimum())
                direction = -direction;
            // Not settled before the repaint: the update that the scroll posts would draw the
            // new frame outside the timed repaint.
            scroll->setValue(scroll->value() + direction);
        }
        WindowDraw draw(rig);
        const double baseline = SameRunSamples::seconds(draw);
        samples.add(state, SameRunSamples::seconds([&] { viewport->repaint(); }), baseline);
        if (scrolled)
            PanelRig::settle();
    }
    // A repaint after a move draws the picture as the baseline does and lays the shade on it, so
    // it cannot come in under the baseline; it is shown beside the target row, not held to it.
    samples.report(state, scrolled ? 0 : 1.0);
}

// The two ways to draw the picture layer: copy the window's part out first, or draw the source
// rectangle straight from the picture.
void pictureLayer(benchmark::State &state, int megapixels, int sliderValue, bool copyFirst)
{
    PanelRig &rig = rigWith(megapixels);
    rig.zoomTo(sliderValue);
    WindowDraw draw(rig);
    const QPixmap picture = rig.picture();
    const QRect source = rig.sourceRect();
    QImage viewport(kWindow, kWindow + 2, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&viewport);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(viewport.rect()), 5, 5, Qt::AbsoluteSize);
    painter.setClipPath(clip);
    SameRunSamples samples;
    for (auto _ : state) {
        const double baseline = SameRunSamples::seconds(draw);
        const double measured = SameRunSamples::seconds([&] {
            if (copyFirst)
                painter.drawPixmap(viewport.rect(), picture.copy(source));
            else
                painter.drawPixmap(QRectF(viewport.rect()), picture, QRectF(source));
        });
        samples.add(state, measured, baseline);
    }
    samples.report(state, 0);
}

// ---- B4: one camera frame ------------------------------------------------------------------

double threadCpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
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
// and redoes the crop and previews, ~30 times a second. Its CPU time per frame is the figure.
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
    QTest::qWait(g_smoke ? 300 : 700);
    std::vector<double> baseline;
    for (auto _ : state) {
        const int framesBefore = previews.count;
        const double gui = threadCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double process = threadCpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto wall = std::chrono::steady_clock::now();
        // The host's event loop sleeps until a frame or a repaint is due; QTest::qWait would wake
        // the GUI thread every 10 ms and charge its polling to the frames.
        QEventLoop loop;
        QTimer::singleShot(g_smoke ? 300 : 2000, &loop, &QEventLoop::quit);
        loop.exec();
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
        // be copied, as one from a camera of another format is.
        for (int i = 0; i < 200; ++i) {
            const QImage own = frame.convertToFormat(QImage::Format_RGB888);
            baseline.push_back(SameRunSamples::seconds(
                [&] { benchmark::DoNotOptimize(QPixmap::fromImage(own).cacheKey()); }));
        }
        state.SetIterationTime(guiSeconds / frames);
        const double base = SameRunSamples::median(baseline) * 1e3;
        state.counters["figure"] = guiSeconds / frames * 1e3;
        state.counters["baseline"] = base;
        state.counters["ratio"] = guiSeconds / frames * 1e3 / base;
        state.counters["ratio_max"] = 10.0;
        // Busy share of one core at 30 frames a second.
        state.counters["gui_core_at_30fps_pct"] = guiSeconds / frames * 30 * 100;
        state.counters["gui_core_at_30fps_pct_max"] = 50.0;
        state.counters["info_fps"] = frames / wallSeconds;
        state.counters["info_process_cpu_ms_per_frame"] = processSeconds / frames * 1e3;
        state.SetLabel("ms");
    }
    ZibCamera::setPipelineDevices({});
}

// ---- B5: memory over an open and 50 zoom steps --------------------------------------------

void memoryOverSteps(benchmark::State &state, int megapixels, BenchFixtures::Encoding encoding,
                     int orientation)
{
    const QString path = BenchFixtures::photo(megapixels, encoding, orientation);
    // Pictures that other rows keep would be reused by the allocator and hide what opening costs.
    AvatarMakerBench::release();
    {
        // The file dialog's first showing in a process loads icons and its model once, a few
        // MiB that no later opening costs again.
        PanelRig warmUp;
        warmUp.open(BenchFixtures::photo(3, BenchFixtures::Baseline, 1));
        PanelRig::settle();
    }
    for (auto _ : state) {
        PanelRig rig;
        PanelRig::settle();
        // What freed memory the C library still holds would be handed to this opening unseen.
        ProcessMemory::releaseFreed();
        const qint64 before = ProcessMemory::resident();
        if (!ProcessMemory::resetPeak()) {
            state.SkipWithError("the kernel does not let the peak resident size be reset");
            break;
        }
        rig.open(path);
        PanelRig::settle();
        const QPixmap picture = rig.picture();
        const qint64 decoded = qint64(picture.width()) * picture.height() * picture.depth() / 8;
        qint64 afterFirstStep = 0;
        for (int i = 0; i < kSteps; ++i) {
            // Up to the end, back to the fit, and half way up again: buttons as a user presses.
            const bool enlarge = i < kSliderEnd || i >= 2 * kSliderEnd;
            static_cast<QAbstractButton *>(rig.zoomButton(enlarge))->click();
            PanelRig::settle();
            if (i == 0)
                afterFirstStep = ProcessMemory::resident();
        }
        const qint64 afterSteps = ProcessMemory::resident();
        const qint64 peak = ProcessMemory::peak() - before;
        if (decoded <= 0 || rig.slider()->value() != kSteps - 2 * kSliderEnd) {
            state.SkipWithError("the photo did not open or the steps did not zoom");
            break;
        }
        state.counters["figure"] = ProcessMemory::mebibytes(peak);
        state.counters["baseline"] = ProcessMemory::mebibytes(decoded);
        state.counters["ratio"] = double(peak) / double(decoded);
        state.counters["ratio_max"] = 1.5;
        state.counters["growth_MiB"] = ProcessMemory::mebibytes(afterSteps - afterFirstStep);
        state.counters["growth_MiB_max"] = 2.0;
        state.SetLabel("MiB");
    }
}

// ---- B6: refusing a small file that claims a huge picture ---------------------------------

void refuseLiar(benchmark::State &state, const QByteArray &format)
{
    const QString path = BenchFixtures::liar(format, QSize(20000, 20000));
    if (QImageReader(path).size() != QSize(20000, 20000)) {
        state.SkipWithError("the fixture's header is not read as 20000 x 20000");
        return;
    }
    const qint64 before = ProcessMemory::resident();
    ProcessMemory::resetPeak();
    SameRunSamples samples;
    for (auto _ : state) {
        const double baseline =
            SameRunSamples::seconds([&] { benchmark::DoNotOptimize(QImageReader(path).size()); });
        QPixmap loaded;
        const double measured =
            SameRunSamples::seconds([&] { loaded = ZibUtils::loadFromPath(path); });
        samples.add(state, measured, baseline);
        if (!loaded.isNull()) {
            state.SkipWithError("the lying file was loaded");
            break;
        }
    }
    samples.report(state, 2.0);
    state.counters["peak_MiB"] = ProcessMemory::mebibytes(ProcessMemory::peak() - before);
    state.counters["peak_MiB_max"] = 10.0;
}

// ---- B7: the finished picture -------------------------------------------------------------

void finishedPicture(benchmark::State &state, int megapixels)
{
    PanelRig &rig = rigWith(megapixels);
    rig.zoomTo(0);
    WindowDraw draw(rig);
    SameRunSamples samples;
    for (auto _ : state) {
        const double baseline = SameRunSamples::seconds(draw);
        QPixmap finished;
        samples.add(state, SameRunSamples::seconds([&] { finished = rig.finishedPicture(); }),
                    baseline);
        if (finished.size() != QSize(300, 300)) {
            state.SkipWithError("the finished picture is not 300 x 300");
            break;
        }
    }
    samples.report(state, 40.0);
}

std::string sizeName(int megapixels)
{
    return std::to_string(megapixels) + "MP";
}

} // namespace

void AvatarMakerBench::registerAll(bool smoke)
{
    g_smoke = smoke;
    g_sizes = smoke ? std::vector<int>{3} : std::vector<int>{3, 12, 48};
    const std::vector<std::pair<int, std::string>> scales = {
        {0, "fitted"}, {10, "fitted+0.5"}, {kSliderEnd, "end"}};

    const PanelRig::Kind panels[] = {PanelRig::AvatarMaker, PanelRig::CoverPicker};
    for (const PanelRig::Kind kind : panels) {
        for (const int mp : g_sizes) {
            for (const auto encoding : {BenchFixtures::Baseline, BenchFixtures::Progressive}) {
                for (const int orientation : {1, 6}) {
                    const std::string name = std::string("B1_open/") + PanelRig::kindName(kind) +
                                             "/" + sizeName(mp) + "/" + encodingName(encoding) +
                                             "/o" + std::to_string(orientation);
                    timed(benchmark::RegisterBenchmark(name.c_str(), openPhoto, kind, mp, encoding,
                                                       orientation),
                          mp >= 48 ? 5 : 15);
                }
            }
        }
    }
    for (const PanelRig::Kind kind : panels) {
        for (const int mp : g_sizes) {
            for (const Step step : {Step::Slider, Step::Button, Step::Wheel, Step::Release}) {
                for (const auto &scale : scales) {
                    const std::string name = std::string("B2_step/") + PanelRig::kindName(kind) +
                                             "/" + stepName(step) + "/" + sizeName(mp) + "/" +
                                             scale.second;
                    timed(benchmark::RegisterBenchmark(name.c_str(), zoomStep, kind, mp, step,
                                                       scale.first),
                          200);
                }
            }
        }
    }
    for (const int mp : g_sizes) {
        for (const int value : {0, kSliderEnd}) {
            const std::string where = value ? "zoomed+1.0" : "fitted";
            for (const PanelRig::Kind kind : panels) {
                for (const bool scrolled : {false, true}) {
                    const std::string name =
                        std::string(scrolled ? "B3_repaintScrolled/" : "B3_repaint/") +
                        PanelRig::kindName(kind) + "/" + sizeName(mp) + "/" + where;
                    timed(benchmark::RegisterBenchmark(name.c_str(), repaint, kind, mp, value,
                                                       scrolled),
                          500);
                }
            }
            for (const bool copyFirst : {true, false}) {
                const std::string name = "B3_pictureLayer/" + sizeName(mp) + "/" + where + "/" +
                                         (copyFirst ? "copy-then-draw" : "draw-source");
                timed(
                    benchmark::RegisterBenchmark(name.c_str(), pictureLayer, mp, value, copyFirst),
                    copyFirst ? 20 : 500);
            }
        }
    }
    for (const QSize &source : {QSize(640, 480), QSize(1280, 720)}) {
        if (g_smoke && source.width() > 640)
            continue;
        const std::string name = "B4_cameraFrame/" + std::to_string(source.width()) + "x" +
                                 std::to_string(source.height());
        benchmark::RegisterBenchmark(name.c_str(), cameraFrame, source)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(g_smoke ? 1 : 3);
    }
    for (const int mp : g_sizes) {
        const std::vector<std::pair<BenchFixtures::Encoding, int>> kinds = {
            {BenchFixtures::Baseline, 1},
            {BenchFixtures::Baseline, 6},
            {BenchFixtures::Progressive, 1}};
        for (const auto &kind : kinds) {
            const std::string name = "B5_memory/" + sizeName(mp) + "/" + encodingName(kind.first) +
                                     "/o" + std::to_string(kind.second);
            benchmark::RegisterBenchmark(name.c_str(), memoryOverSteps, mp, kind.first, kind.second)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const char *format : {"png", "jpeg"}) {
        timed(benchmark::RegisterBenchmark((std::string("B6_refuse/") + format).c_str(), refuseLiar,
                                           QByteArray(format)),
              2000);
    }
    for (const int mp : g_sizes) {
        timed(benchmark::RegisterBenchmark(("B7_finished/" + sizeName(mp) + "/fitted").c_str(),
                                           finishedPicture, mp),
              100);
    }
}

void AvatarMakerBench::release()
{
    g_openRigs.clear();
    g_rigs.clear();
}
