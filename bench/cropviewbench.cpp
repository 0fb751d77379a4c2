#include "benchrows.h"
#include "processmemory.h"
#include "samerunsamples.h"
#include "viewportblit.h"
#include "windowdraw.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPainterPath>
#include <QScrollBar>
#include <QSlider>

#include <utility>
#include <vector>

namespace {

constexpr int kWindow = 296;

// A slider value as the scale it gives: the fitted scale plus 0.05 a step.
std::string scaleName(int sliderValue)
{
    if (sliderValue == 0)
        return "fitted";
    return "fitted+" + QString::number(0.05 * sliderValue, 'g', 3).toStdString();
}

// Rows are named by the scale the slider's end gives; a panel whose slider ends elsewhere would
// be timed at another scale than its name says.
bool endsWhereNamed(benchmark::State &state, PanelRig &rig, PanelRig::Kind kind)
{
    if (rig.slider()->maximum() == PanelRig::sliderEnd(kind))
        return true;
    state.SkipWithError("the zoom slider does not end where the row's name says");
    return false;
}

// The baseline of a step: one draw of the window as it is, and one blit of it as the limit; -1,
// and the row skipped, when the window shows no picture.
double windowBaseline(benchmark::State &state, PanelRig &rig, ViewportBlit &blit,
                      SameRunSamples &samples)
{
    WindowDraw draw(rig);
    if (!draw.valid()) {
        state.SkipWithError("the crop window shows no picture");
        return -1;
    }
    const double baseline = SameRunSamples::seconds(draw);
    samples.addLimit(SameRunSamples::seconds(blit));
    return baseline;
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
    PanelRig &rig = BenchRows::rigWith(megapixels, kind);
    if (!endsWhereNamed(state, rig, kind))
        return;
    rig.zoomTo(from);
    // At the slider's end the only step left is back.
    const bool enlarge = from < rig.slider()->maximum();
    const int to = enlarge ? from + 1 : from - 1;
    ViewportBlit blit(*rig.view()->viewport());
    SameRunSamples samples;
    int direction = 1;
    for (auto _ : state) {
        const double baseline = windowBaseline(state, rig, blit, samples);
        if (baseline < 0)
            break;
        if (step == Step::Release) {
            // Back and forth, so that the window stays over the middle of the picture; the
            // repaints of the drag itself are drawn before the release is timed.
            rig.dragBy(40 * direction);
            direction = -direction;
            PanelRig::settle();
        }
        // The step and what it has drawn: the crop view and the previews repaint from the
        // updates it posts.
        const double measured = SameRunSamples::seconds([&] {
            switch (step) {
            case Step::Slider:
                rig.slider()->setValue(to);
                break;
            case Step::Button:
                static_cast<QAbstractButton *>(rig.zoomButton(enlarge))->click();
                break;
            case Step::Wheel:
                rig.wheel(enlarge);
                break;
            case Step::Release:
                rig.release();
                break;
            }
            PanelRig::settle();
        });
        samples.add(state, measured, baseline);
        if (step != Step::Release && rig.slider()->value() != to) {
            state.SkipWithError("the step did not move the slider");
            break;
        }
        // What the host would take after the step, checked after the first and the last: the
        // render costs several steps, and checked after each it set most of the row's wall time.
        const bool firstOrLast = samples.count() == 1 || samples.count() >= state.max_iterations;
        if (firstOrLast && rig.finishedPicture().isNull()) {
            state.SkipWithError("no finished picture after the step");
            break;
        }
        if (step != Step::Release)
            rig.slider()->setValue(from);
        PanelRig::settle();
    }
    samples.report(state, 3.0);
}

// ---- B2: one quarter turn ----------------------------------------------------------------

// A press of the crop view's turn key, as a user makes it: clockwise, or with Shift back.
void turnKey(QGraphicsView *view, bool back)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_R, back ? Qt::ShiftModifier : Qt::NoModifier,
                    QStringLiteral("r"));
    QCoreApplication::sendEvent(view, &press);
}

// The GUI thread's stall of one turn until the crop view and the previews have repainted, at
// the zoom of slider value @p from: turns one way and back by turns, so that the rig is left
// unturned for the next row.
void turnStep(benchmark::State &state, PanelRig::Kind kind, int megapixels, int from)
{
    PanelRig &rig = BenchRows::rigWith(megapixels, kind);
    if (!endsWhereNamed(state, rig, kind))
        return;
    rig.zoomTo(from);
    ViewportBlit blit(*rig.view()->viewport());
    SameRunSamples samples;
    bool turned = false;
    const QPixmap unturned = rig.finishedPicture();
    ProcessMemory::resetPeak();
    const qint64 before = ProcessMemory::resident();
    for (auto _ : state) {
        const double baseline = windowBaseline(state, rig, blit, samples);
        if (baseline < 0)
            break;
        const double measured = SameRunSamples::seconds([&] {
            turnKey(rig.view(), turned);
            PanelRig::settle();
        });
        turned = !turned;
        samples.add(state, measured, baseline);
        if (samples.count() == 1 && rig.finishedPicture().toImage() == unturned.toImage()) {
            state.SkipWithError("the key did not turn the picture");
            break;
        }
        if (rig.slider()->value() != from) {
            state.SkipWithError("the turn moved the zoom slider");
            break;
        }
    }
    const double peak = ProcessMemory::mebibytes(ProcessMemory::peak() - before);
    if (turned) {
        turnKey(rig.view(), true);
        PanelRig::settle();
    }
    if (rig.finishedPicture().toImage() != unturned.toImage())
        state.SkipWithError("turning back did not give back the crop");
    samples.report(state, 0);
    // The median turn, in milliseconds, held to a frame at 60 Hz.
    state.counters["stall_ms"] = double(state.counters["figure"]);
    state.counters["stall_ms_max"] = 16;
    state.counters["info_peak_MiB"] = peak;
}

// ---- B3: one repaint of the crop view -----------------------------------------------------

// @p moved: the view moves before each repaint, as in a drag, by one view pixel at a time until
// the part of the picture the window shows changes, so that nothing drawn for the last repaint
// can be reused. Zoomed in, a pixel's move may stay within the same picture pixels, and its
// repaint rightly reuses the frame. Unmoved, the repaint shows what the cached frame holds.
void repaint(benchmark::State &state, PanelRig::Kind kind, int megapixels, int sliderValue,
             bool moved)
{
    PanelRig &rig = BenchRows::rigWith(megapixels, kind);
    if (!endsWhereNamed(state, rig, kind))
        return;
    rig.zoomTo(sliderValue);
    QWidget *viewport = rig.view()->viewport();
    QScrollBar *scroll = rig.view()->horizontalScrollBar();
    ViewportBlit blit(*viewport);
    SameRunSamples samples;
    int direction = 1;
    for (auto _ : state) {
        if (moved) {
            const QRect before = rig.sourceRect();
            for (int i = 0; i < 64 && rig.sourceRect() == before; ++i) {
                if (scroll->value() + direction > scroll->maximum() ||
                    scroll->value() + direction < scroll->minimum())
                    direction = -direction;
                // Not settled before the repaint: the update that the scroll posts would draw
                // the new frame outside the timed repaint.
                scroll->setValue(scroll->value() + direction);
            }
            if (rig.sourceRect() == before) {
                state.SkipWithError("moving the view does not change what the window shows");
                break;
            }
        }
        WindowDraw draw(rig);
        const double baseline = SameRunSamples::seconds(draw);
        samples.addLimit(SameRunSamples::seconds(blit));
        samples.add(state, SameRunSamples::seconds([&] { viewport->repaint(); }), baseline);
        if (moved)
            PanelRig::settle();
    }
    // The repaint of an unchanged view puts the frame drawn last back on screen: shown for
    // information, the repaint after a move is what a drag feels.
    samples.report(state, moved ? 1.5 : 0);
}

// The two ways to draw the picture layer: copy the window's part out first, or draw the source
// rectangle straight from the picture.
void pictureLayer(benchmark::State &state, int megapixels, int sliderValue, bool copyFirst)
{
    PanelRig &rig = BenchRows::rigWith(megapixels);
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

// ---- B7: the finished picture -------------------------------------------------------------

// The finished picture of the fitted picture turned a quarter turn, against the same picture
// unturned in the same run; and the memory each takes at its peak.
void turnedFinishedPicture(benchmark::State &state, int megapixels)
{
    PanelRig &rig = BenchRows::rigWith(megapixels);
    rig.zoomTo(0);
    SameRunSamples samples;
    qint64 unturnedPeak = 0;
    qint64 turnedPeak = 0;
    // Whatever the first call builds once (the reduced copies of the picture) is built first.
    rig.finishedPicture();
    for (auto _ : state) {
        QPixmap finished;
        ProcessMemory::resetPeak();
        qint64 before = ProcessMemory::resident();
        const double unturned =
            SameRunSamples::seconds([&] { finished = rig.finishedPicture(); });
        unturnedPeak = std::max(unturnedPeak, ProcessMemory::peak() - before);
        const QImage unturnedImage = finished.toImage();
        turnKey(rig.view(), false);
        PanelRig::settle();
        ProcessMemory::resetPeak();
        before = ProcessMemory::resident();
        const double turned = SameRunSamples::seconds([&] { finished = rig.finishedPicture(); });
        turnedPeak = std::max(turnedPeak, ProcessMemory::peak() - before);
        if (finished.toImage() == unturnedImage) {
            state.SkipWithError("the key did not turn the picture");
            break;
        }
        turnKey(rig.view(), true);
        PanelRig::settle();
        samples.add(state, turned, unturned);
        if (finished.size() != QSize(300, 300)) {
            state.SkipWithError("the finished picture is not 300 x 300");
            break;
        }
    }
    samples.report(state, 1.1);
    state.counters["peak_MiB"] = ProcessMemory::mebibytes(turnedPeak);
    // No more than unturned, but for the page the kernel may count either way.
    state.counters["peak_MiB_max"] = ProcessMemory::mebibytes(unturnedPeak + 4096);
}

void finishedPicture(benchmark::State &state, int megapixels)
{
    PanelRig &rig = BenchRows::rigWith(megapixels);
    rig.zoomTo(0);
    WindowDraw draw(rig);
    ViewportBlit blit(*rig.view()->viewport());
    SameRunSamples samples;
    for (auto _ : state) {
        const double baseline = SameRunSamples::seconds(draw);
        samples.addLimit(SameRunSamples::seconds(blit));
        QPixmap finished;
        samples.add(state, SameRunSamples::seconds([&] { finished = rig.finishedPicture(); }),
                    baseline);
        if (finished.size() != QSize(300, 300)) {
            state.SkipWithError("the finished picture is not 300 x 300");
            break;
        }
    }
    samples.report(state, 8.0);
}

} // namespace

void BenchRows::registerCropViewRows()
{
    const PanelRig::Kind panels[] = {PanelRig::AvatarMaker, PanelRig::CoverPicker};
    for (const PanelRig::Kind kind : panels) {
        for (const int mp : BenchRows::sizes()) {
            for (const Step step : {Step::Slider, Step::Button, Step::Wheel, Step::Release}) {
                for (const int value : {0, 10, PanelRig::sliderEnd(kind)}) {
                    const std::string name = std::string("B2_step/") + PanelRig::kindName(kind) +
                                             "/" + stepName(step) + "/" + BenchRows::sizeName(mp) +
                                             "/" + scaleName(value);
                    BenchRows::timed(benchmark::RegisterBenchmark(name.c_str(), zoomStep, kind, mp,
                                                                  step, value),
                                     200);
                }
            }
        }
    }
    // The turn, beside the zoom steps of the same picture at the same scale.
    for (const PanelRig::Kind kind : panels) {
        for (const int mp : BenchRows::sizes()) {
            for (const int value : {0, 10}) {
                const std::string name = std::string("B2_step/") + PanelRig::kindName(kind) +
                                         "/turn/" + BenchRows::sizeName(mp) + "/" +
                                         scaleName(value);
                BenchRows::timed(
                    benchmark::RegisterBenchmark(name.c_str(), turnStep, kind, mp, value), 200);
            }
        }
    }
    for (const int mp : BenchRows::sizes()) {
        for (const bool zoomed : {false, true}) {
            for (const PanelRig::Kind kind : panels) {
                const int value = zoomed ? PanelRig::sliderEnd(kind) : 0;
                for (const bool moved : {true, false}) {
                    const std::string name =
                        std::string(moved ? "B3_repaintMoved/" : "B3_repaintUnchanged/") +
                        PanelRig::kindName(kind) + "/" + BenchRows::sizeName(mp) + "/" +
                        scaleName(value);
                    BenchRows::timed(benchmark::RegisterBenchmark(name.c_str(), repaint, kind, mp,
                                                                  value, moved),
                                     500);
                }
            }
            const int value = zoomed ? PanelRig::sliderEnd(PanelRig::AvatarMaker) : 0;
            for (const bool copyFirst : {true, false}) {
                const std::string name = "B3_pictureLayer/" + BenchRows::sizeName(mp) + "/" +
                                         scaleName(value) + "/" +
                                         (copyFirst ? "copy-then-draw" : "draw-source");
                BenchRows::timed(
                    benchmark::RegisterBenchmark(name.c_str(), pictureLayer, mp, value, copyFirst),
                    copyFirst ? 20 : 500);
            }
        }
    }
}

void BenchRows::registerFinishedRows()
{
    for (const int mp : BenchRows::sizes()) {
        BenchRows::timed(benchmark::RegisterBenchmark(
                             ("B7_finished/" + BenchRows::sizeName(mp) + "/fitted").c_str(),
                             finishedPicture, mp),
                         100);
        BenchRows::timed(benchmark::RegisterBenchmark(
                             ("B7_finished/" + BenchRows::sizeName(mp) + "/fitted/turned").c_str(),
                             turnedFinishedPicture, mp),
                         100);
    }
}
