#pragma once

#include "benchfixtures.h"
#include "panelrig.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

/**
 * What the rows of the suite share: the run's kind (a smoke run registers each row at its
 * smallest case, run once), the picture sizes, the panels kept loaded between rows, and the
 * registration of every row in the order the report lists them.
 *
 * B1 opening a photo, B5 memory over an opening and B6 refusing a lying file are in
 * openbench.cpp; B2 zoom steps, B3 repaints and B7 the finished picture in cropviewbench.cpp;
 * B4 the camera frame in camerabench.cpp; B8 the cover library over many pictures and over a
 * huge index in coverlibrarybench.cpp; B9 the search for faces after an opening in
 * facebench.cpp; B10 a settings write in settingsbench.cpp;
 * B11 the demo's command line in commandlinebench.cpp.
 */
namespace BenchRows {

/** The slider value that stands for the slider's end in the rows' tables. */
constexpr int kSliderEnd = 20;

/** Registers every row; @p smoke registers each at its smallest case only, run once. */
void registerAll(bool smoke);
/** Destroys the panels the rows keep between them; call before the application ends. */
void release();

bool smoke();
/** The photo sizes of the tables, in megapixels. */
const std::vector<int> &sizes();
std::string sizeName(int megapixels);
/** The sizes of the HEIC and AVIF rows: what phones take, 12 and 48 MP. */
std::vector<int> phoneSizes();
/**
 * Marks a row that cannot be measured on this system (no plug-in reads or writes its format):
 * reported with @p why, neither met nor missed. Call before leaving the row's loop.
 */
void skip(benchmark::State &state, const std::string &why);

/**
 * A row timed by hand, run @p iterations times (once in a smoke run): enough for a steady
 * median, and a bound on the wall time of rows whose baseline or settling costs more than the
 * measured operation.
 */
benchmark::internal::Benchmark *timed(benchmark::internal::Benchmark *row, int iterations);

/** A shown panel holding the baseline photo of @p megapixels, kept for every row of that size. */
PanelRig &rigWith(int megapixels, PanelRig::Kind kind = PanelRig::AvatarMaker);
/** A shown panel of @p kind for opening photos into, kept between the rows. */
PanelRig &openRig(PanelRig::Kind kind);

void registerOpenRows();
void registerCropViewRows();
void registerCameraRows();
void registerMemoryRows();
void registerFinishedRows();
void registerCoverLibraryRows();
void registerSettingsRows();
void registerFaceRows();
void registerCommandLineRows();

} // namespace BenchRows
