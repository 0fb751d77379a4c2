#include "benchrows.h"

#include <map>
#include <memory>

namespace {

bool g_smoke = false;
std::vector<int> g_sizes;
std::map<std::pair<int, int>, std::unique_ptr<PanelRig>> g_rigs;
std::map<int, std::unique_ptr<PanelRig>> g_openRigs;

} // namespace

void BenchRows::registerAll(bool smoke)
{
    g_smoke = smoke;
    g_sizes = smoke ? std::vector<int>{3} : std::vector<int>{3, 12, 48};
    registerOpenRows();
    registerCropViewRows();
    registerCameraRows();
    registerMemoryRows();
    registerFinishedRows();
    registerCoverLibraryRows();
    registerFaceRows();
    registerSettingsRows();
    registerCommandLineRows();
}

void BenchRows::release()
{
    g_openRigs.clear();
    g_rigs.clear();
}

bool BenchRows::smoke()
{
    return g_smoke;
}

const std::vector<int> &BenchRows::sizes()
{
    return g_sizes;
}

std::string BenchRows::sizeName(int megapixels)
{
    return std::to_string(megapixels) + "MP";
}

std::vector<int> BenchRows::phoneSizes()
{
    return g_smoke ? std::vector<int>{3} : std::vector<int>{12, 48};
}

void BenchRows::skip(benchmark::State &state, const std::string &why)
{
    // Only marks the result; the caller still has to leave its loop itself.
    state.counters["skipped"] = 1;
    state.SetLabel(why);
}

benchmark::internal::Benchmark *BenchRows::timed(benchmark::internal::Benchmark *row,
                                                 int iterations)
{
    // With manual time, a row must report each iteration through SetIterationTime().
    return row->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(g_smoke ? 1 : iterations);
}

PanelRig &BenchRows::rigWith(int megapixels, PanelRig::Kind kind)
{
    // The reference is to the map's own slot, null at first, so assigning to it stores the panel.
    std::unique_ptr<PanelRig> &rig = g_rigs[{kind, megapixels}];
    if (!rig) {
        rig = std::make_unique<PanelRig>(kind);
        // The photo is opened only once; later rows get the panel as the previous one left it.
        rig->open(BenchFixtures::photo(megapixels, BenchFixtures::Baseline, 1));
        PanelRig::settle();
    }
    return *rig;
}

PanelRig &BenchRows::openRig(PanelRig::Kind kind)
{
    std::unique_ptr<PanelRig> &rig = g_openRigs[kind];
    if (!rig)
        rig = std::make_unique<PanelRig>(kind);
    return *rig;
}
