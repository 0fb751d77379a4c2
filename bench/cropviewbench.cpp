#include "benchrows.h"
#include "samerunsamples.h"
#include "windowdraw.h"

#include <QAbstractButton>
#include <QGraphicsView>
#include <QPainterPath>
#include <QScrollBar>
#include <QSlider>

#include <utility>
#include <vector>

namespace {

constexpr int kWindow = 296;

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
    if (from == BenchRows::kSliderEnd)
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
    PanelRig &rig = BenchRows::rigWith(megapixels, kind);
    rig.zoomTo(sliderValue == BenchRows::kSliderEnd ? rig.slider()->maximum() : sliderValue);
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

void finishedPicture(benchmark::State &state, int megapixels)
{
    PanelRig &rig = BenchRows::rigWith(megapixels);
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

} // namespace

void BenchRows::registerCropViewRows()
{
    const std::vector<std::pair<int, std::string>> scales = {
        {0, "fitted"}, {10, "fitted+0.5"}, {BenchRows::kSliderEnd, "end"}};
    const PanelRig::Kind panels[] = {PanelRig::AvatarMaker, PanelRig::CoverPicker};
    for (const PanelRig::Kind kind : panels) {
        for (const int mp : BenchRows::sizes()) {
            for (const Step step : {Step::Slider, Step::Button, Step::Wheel, Step::Release}) {
                for (const auto &scale : scales) {
                    const std::string name = std::string("B2_step/") + PanelRig::kindName(kind) +
                                             "/" + stepName(step) + "/" + BenchRows::sizeName(mp) +
                                             "/" + scale.second;
                    BenchRows::timed(benchmark::RegisterBenchmark(name.c_str(), zoomStep, kind, mp,
                                                                  step, scale.first),
                                     200);
                }
            }
        }
    }
    for (const int mp : BenchRows::sizes()) {
        for (const int value : {0, BenchRows::kSliderEnd}) {
            const std::string where = value ? "zoomed+1.0" : "fitted";
            for (const PanelRig::Kind kind : panels) {
                for (const bool scrolled : {false, true}) {
                    const std::string name =
                        std::string(scrolled ? "B3_repaintScrolled/" : "B3_repaint/") +
                        PanelRig::kindName(kind) + "/" + BenchRows::sizeName(mp) + "/" + where;
                    BenchRows::timed(benchmark::RegisterBenchmark(name.c_str(), repaint, kind, mp,
                                                                  value, scrolled),
                                     500);
                }
            }
            for (const bool copyFirst : {true, false}) {
                const std::string name = "B3_pictureLayer/" + BenchRows::sizeName(mp) + "/" +
                                         where + "/" +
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
    }
}
