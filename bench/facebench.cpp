#include "benchrows.h"
#include "samerunsamples.h"

#include "facefinder.h"
#include "picturepyramid.h"

#include <vector>

namespace {

// ---- B9: faces in the first crop, beside the opening they follow ---------------------------

// The search a panel starts once the first previews of a newly opened photo are painted: the
// 640-pixel copy from the photo's pyramid, then the detector on it. The baseline is B1's
// opening of the same photo, so the ratio is the search's share of it; the search runs on its
// own thread after the opening, so it holds no target.
void faceSearch(benchmark::State &state, int megapixels)
{
    if (!FaceFinder::isAvailable()) {
        state.SkipWithError("built without a face detector");
        return;
    }
    const QString path = BenchFixtures::photo(megapixels, BenchFixtures::Baseline, 1);
    PanelRig *openRig = &BenchRows::openRig(PanelRig::AvatarMaker);
    // Once per process, before the first search; only the first row measures it.
    const double loading = SameRunSamples::seconds([] { FaceFinder::prepare(); });
    SameRunSamples samples;
    std::vector<double> copying;
    for (auto _ : state) {
        const double opening = openRig->open(path).picture;
        const PicturePyramid pyramid(openRig->picture().toImage());
        PanelRig::settle();
        QImage copy;
        copying.push_back(
            SameRunSamples::seconds([&] { copy = FaceFinder::reducedCopy(pyramid); }));
        if (std::max(copy.width(), copy.height()) != FaceFinder::kLongestSide) {
            state.SkipWithError("the copy is not 640 pixels on its long side");
            break;
        }
        QVector<QRectF> faces;
        const double search = SameRunSamples::seconds([&] { faces = FaceFinder::find(copy); });
        benchmark::DoNotOptimize(faces);
        samples.add(state, search, opening);
    }
    samples.report(state, 0);
    state.counters["info_copy_ms"] = SameRunSamples::median(copying) * 1e3;
    state.counters["info_model_ms"] = loading * 1e3;
}

} // namespace

void BenchRows::registerFaceRows()
{
    for (const int mp : sizes()) {
        timed(benchmark::RegisterBenchmark(("B9_faces/" + sizeName(mp) + "/640px").c_str(),
                                           faceSearch, mp),
              10);
    }
}
