#include "benchrows.h"
#include "samerunsamples.h"

#include "facefinder.h"
#include "picturepyramid.h"

#include <string>
#include <vector>

namespace {

// ---- B9: faces in the first crop, beside the opening they follow ---------------------------

// The search's answer, copy included, at the latest.
constexpr double kAnswerMsMax = 400;

// The search a panel starts once the first previews of a newly opened photo are painted: the
// grey search copy from the photo's pyramid, then the detector on it, on the calling thread and
// one more (the row's CPUs decide how many cores the two share). The baseline is B1's
// opening of the same photo, so the ratio is the search's share of it; the search runs on its
// own threads after the opening, so the ratio holds no target, the answer's time does.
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
    std::vector<double> searching;
    for (auto _ : state) {
        const double opening = openRig->open(path).picture;
        const PicturePyramid pyramid(openRig->picture().toImage());
        PanelRig::settle();
        QImage copy;
        copying.push_back(
            SameRunSamples::seconds([&] { copy = FaceFinder::reducedCopy(pyramid); }));
        if (std::max(copy.width(), copy.height()) != FaceFinder::kLongestSide) {
            state.SkipWithError("the copy is not of the search's size");
            break;
        }
        QVector<QRectF> faces;
        const double search = SameRunSamples::seconds([&] { faces = FaceFinder::find(copy); });
        // The copy is part of the search's time before its answer.
        searching.push_back(copying.back() + search);
        benchmark::DoNotOptimize(faces);
        samples.add(state, search, opening);
    }
    samples.report(state, 0);
    state.counters["info_copy_ms"] = SameRunSamples::median(copying) * 1e3;
    // Before a user's first touch, on the two cores of the standard run, for the framing to be
    // the first crop anyone sees moving.
    state.counters["answer_ms"] = SameRunSamples::median(searching) * 1e3;
    state.counters["answer_ms_max"] = kAnswerMsMax;
    state.counters["info_model_ms"] = loading * 1e3;
}

} // namespace

void BenchRows::registerFaceRows()
{
    for (const int mp : sizes()) {
        const std::string name =
            "B9_faces/" + sizeName(mp) + "/" + std::to_string(FaceFinder::kLongestSide) + "px";
        timed(benchmark::RegisterBenchmark(name.c_str(), faceSearch, mp), 10);
    }
}
