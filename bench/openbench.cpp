#include "benchrows.h"
#include "childprocess.h"
#include "processmemory.h"
#include "rowapart.h"
#include "samerunsamples.h"

#include <zibutils.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QSlider>
#include <QStandardPaths>
#include <QThreadPool>

#include <libheif/heif.h>

#include <algorithm>
#include <chrono>

#include <string>
#include <vector>

namespace {

constexpr int kSteps = 50;

// ---- B1: open a local file to the first previews ------------------------------------------

// Openings of one row: until their spread is within kSteadySpread of the median, from
// kLeastOpens on, and at most kMostOpens or as many as fit in kOpenBudget seconds.
constexpr int kLeastOpens = 5;
constexpr int kMostOpens = 30;
constexpr double kSteadySpread = 0.05;
constexpr double kOpenBudget = 60;

// The primary picture of a HEIC or AVIF file as libheif alone decodes it, turned upright by its
// boxes, in a QImage: what a reader that hands the codec's pixels over costs, on any Qt and
// whatever image plug-ins the system has.
QImage heifRead(const QString &path)
{
    // libheif's decoders are plug-ins, loaded while it is initialised.
    heif_init(nullptr);
    heif_context *context = heif_context_alloc();
    heif_image_handle *handle = nullptr;
    heif_image *decoded = nullptr;
    QImage image;
    if (heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                          nullptr)
                .code == heif_error_Ok) {
        int stride = 0;
        const uint8_t *plane =
            heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        if (plane)
            image = QImage(plane, heif_image_get_width(decoded, heif_channel_interleaved),
                           heif_image_get_height(decoded, heif_channel_interleaved), stride,
                           QImage::Format_RGBA8888)
                        .copy();
    }
    if (decoded)
        heif_image_release(decoded);
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(context);
    heif_deinit();
    return image;
}

// What a user waits for from a reader: the picture decoded and, for a camera's JPEG, turned
// upright as its EXIF orientation says; the phone formats as their codec decodes them.
QImage bareRead(const QString &path, BenchFixtures::Encoding encoding)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Where this Qt reads the phone formats itself, its reader is the one to beat; where it has
    // none, libheif's own decode is.
    if ((encoding == BenchFixtures::Heic || encoding == BenchFixtures::Avif) && !reader.canRead())
        return heifRead(path);
    return reader.read();
}

// What an opening is held to: a bare read of the whole file in this process, or the
// reference decoder's command line decoding it at an eighth of its size (a reduced first
// picture's floor: no program that shows it can do with less).
enum class Against { BareRead, EighthDecode };

void openPhoto(benchmark::State &state, PanelRig::Kind kind, int megapixels,
               BenchFixtures::Encoding encoding, int orientation, Against against,
               double ratioMax)
{
    QString why;
    const QString path = BenchFixtures::photo(megapixels, encoding, orientation, &why);
    const QByteArray djpeg = QFile::encodeName(QStandardPaths::findExecutable("djpeg"));
    if (against == Against::EighthDecode && djpeg.isEmpty())
        why = QStringLiteral("djpeg is not installed");
    if (!why.isEmpty() || path.isEmpty() ||
        bareRead(path, encoding).size() != BenchFixtures::photoSize(megapixels)) {
        if (why.isEmpty())
            why = QStringLiteral("the file its writer wrote is not read back");
        for (auto _ : state)
            BenchRows::skip(state, why.toStdString());
        return;
    }
    const std::vector<QByteArray> eighth = {"-scale", "1/8", "-outfile", "/dev/null",
                                            QFile::encodeName(path)};
    PanelRig *openRig = &BenchRows::openRig(kind);
    SameRunSamples samples;
    std::vector<double> dialog;
    std::vector<double> full;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto spent = [&start] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        do {
            double baseline = 0;
            if (against == Against::BareRead) {
                QImage bare;
                baseline = SameRunSamples::seconds([&] { bare = bareRead(path, encoding); });
            } else {
                baseline = ChildProcess::run(djpeg, eighth);
                if (baseline < 0) {
                    state.SkipWithError("djpeg did not decode the photo");
                    return;
                }
            }
            // From the moment the file dialog is gone: what the panel does with the file, to
            // its first previews; the full picture that may follow is waited for, not counted.
            const PanelRig::OpenTimes times = openRig->open(path);
            samples.add(times.picture, baseline);
            dialog.push_back(times.dialog);
            full.push_back(times.full);
            if (openRig->picture().size() != BenchFixtures::photoSize(megapixels)) {
                state.SkipWithError("the panel does not show the upright photo");
                return;
            }
            PanelRig::settle();
        } while (!BenchRows::smoke() && samples.count() < kMostOpens &&
                 (samples.count() < kLeastOpens ||
                  (samples.spread() > kSteadySpread && spent() < kOpenBudget)));
        samples.report(state, ratioMax);
        state.SetIterationTime(state.counters["figure"] / 1e3);
    }
    state.counters["info_dialog_ms"] = SameRunSamples::median(dialog) * 1e3;
    state.counters["info_full_ms"] = SameRunSamples::median(full) * 1e3;
    state.counters["info_opens"] = samples.count();
    state.counters["info_spread_pct"] = samples.spread() * 100;
}

// ---- B5: memory over an open and 50 zoom steps --------------------------------------------

struct MemoryFigures
{
    qint64 peak = 0;    // bytes over the resident size before the opening
    qint64 decoded = 0; // the picture's bytes
    qint64 growth = 0;  // bytes added from the first step to the last
    qint64 bare = 0;    // bytes over the resident size at the peak of a bare read of the file
    QString error;
};

MemoryFigures measureMemory(const QString &path, BenchFixtures::Encoding encoding)
{
    {
        // The file dialog's first showing in a process loads icons and its model once, a few
        // MiB that no later opening costs again. A tiny picture: a photo's full load would run
        // on a pool thread, whose heap keeps its freed pages resident and would hand them to
        // the measured opening's full load unseen.
        PanelRig warmUp;
        warmUp.open(BenchFixtures::blackPng(QSize(64, 64)));
        PanelRig::settle();
    }
    MemoryFigures figures;
    PanelRig rig;
    // The avatar maker loads its cover library on a pool thread from the moment it exists; its
    // thumbnails would otherwise come in at some point of the opening or of the steps, and count
    // as theirs.
    QThreadPool::globalInstance()->waitForDone();
    PanelRig::settle();
    // What freed memory the C library still holds would be handed to this opening unseen.
    ProcessMemory::releaseFreed();
    const qint64 before = ProcessMemory::resident();
    if (!ProcessMemory::resetPeak()) {
        figures.error = QStringLiteral("the kernel does not let the peak resident size be reset");
        return figures;
    }
    rig.open(path);
    PanelRig::settle();
    const QPixmap picture = rig.picture();
    figures.decoded = qint64(picture.width()) * picture.height() * picture.depth() / 8;
    qint64 afterFirstStep = 0;
    for (int i = 0; i < kSteps; ++i) {
        // Up to the end, back to the fit, and half way up again: buttons as a user presses.
        const bool enlarge = i < BenchRows::kSliderEnd || i >= 2 * BenchRows::kSliderEnd;
        static_cast<QAbstractButton *>(rig.zoomButton(enlarge))->click();
        PanelRig::settle();
        if (i == 0)
            afterFirstStep = ProcessMemory::resident();
    }
    figures.growth = ProcessMemory::resident() - afterFirstStep;
    figures.peak = ProcessMemory::peak() - before;
    // What a reader alone takes for the same file, for comparison.
    ProcessMemory::releaseFreed();
    const qint64 beforeBare = ProcessMemory::resident();
    ProcessMemory::resetPeak();
    benchmark::DoNotOptimize(bareRead(path, encoding).constBits());
    figures.bare = ProcessMemory::peak() - beforeBare;
    if (figures.decoded <= 0 || rig.slider()->value() != kSteps - 2 * BenchRows::kSliderEnd)
        figures.error = QStringLiteral("the photo did not open or the steps did not zoom");
    return figures;
}

void memoryOverSteps(benchmark::State &state, const std::string &row, int megapixels,
                     BenchFixtures::Encoding encoding, int orientation)
{
    const bool measuringHere = RowApart::measuringHere();
    if (!measuringHere) {
        QString why;
        const QString path = BenchFixtures::photo(megapixels, encoding, orientation, &why);
        if (path.isEmpty() || bareRead(path, encoding).isNull()) {
            if (why.isEmpty())
                why = QStringLiteral("the file its writer wrote is not read back");
            for (auto _ : state)
                BenchRows::skip(state, why.toStdString());
            return;
        }
    }
    for (auto _ : state) {
        MemoryFigures figures;
        if (measuringHere) {
            // In a fresh process: in the suite's, the heap that earlier rows leave behind would
            // change what an opening adds.
            BenchRows::release();
            figures = measureMemory(BenchFixtures::photo(megapixels, encoding, orientation), encoding);
            RowApart::print({double(figures.peak), double(figures.decoded),
                             double(figures.growth), double(figures.bare)},
                            figures.error.isEmpty());
        } else {
            const std::vector<double> apart = RowApart::run(row, 4, &figures.error);
            if (!apart.empty()) {
                figures.peak = qint64(apart[0]);
                figures.decoded = qint64(apart[1]);
                figures.growth = qint64(apart[2]);
                figures.bare = qint64(apart[3]);
            }
        }
        if (!figures.error.isEmpty()) {
            state.SkipWithError(qPrintable(figures.error));
            break;
        }
        // A JPEG is held to the picture's bytes, which its own decoder needs little beyond; the
        // phone formats' codecs take two or three times that for their planes and buffers on
        // their own, so those are held to what a bare read of the same file takes.
        const bool jpeg =
            encoding == BenchFixtures::Baseline || encoding == BenchFixtures::Progressive;
        const qint64 baseline = jpeg ? figures.decoded : figures.bare;
        state.counters["figure"] = ProcessMemory::mebibytes(figures.peak);
        state.counters["baseline"] = ProcessMemory::mebibytes(baseline);
        state.counters["ratio"] = double(figures.peak) / double(std::max<qint64>(1, baseline));
        state.counters["ratio_max"] = 1.5;
        state.counters["growth_MiB"] = ProcessMemory::mebibytes(figures.growth);
        state.counters["growth_MiB_max"] = 2.0;
        state.counters[jpeg ? "info_bare_read_MiB" : "info_decoded_MiB"] =
            ProcessMemory::mebibytes(jpeg ? figures.bare : figures.decoded);
        state.SetLabel("MiB");
    }
}

// ---- B6: refusing a file that claims a huge picture ---------------------------------------

// The refusal of @p path, which claims @p declared pixels, timed against Qt's reader reading its
// header alone and held to @p ratioMax times that; the memory it took at its peak is held to
// @p peakMax MiB.
void refuseLiar(benchmark::State &state, const QString &path, const QSize &declared,
                double ratioMax, double peakMax)
{
    if (QImageReader(path).size() != declared) {
        state.SkipWithError("the fixture's header is not read as the size it should declare");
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
    samples.report(state, ratioMax);
    state.counters["peak_MiB"] = ProcessMemory::mebibytes(ProcessMemory::peak() - before);
    state.counters["peak_MiB_max"] = peakMax;
}

} // namespace

void BenchRows::registerOpenRows()
{
    const PanelRig::Kind panels[] = {PanelRig::AvatarMaker, PanelRig::CoverPicker};
    const auto add = [](PanelRig::Kind kind, int mp, BenchFixtures::Encoding encoding,
                        int orientation, Against against = Against::BareRead,
                        double ratioMax = 1.15) {
        const std::string name =
            std::string(against == Against::BareRead ? "B1_open/" : "B1_first/") +
            PanelRig::kindName(kind) + "/" + BenchRows::sizeName(mp) + "/" +
            BenchFixtures::encodingName(encoding) + "/o" + std::to_string(orientation);
        // One iteration that opens the photo as often as its spread needs.
        BenchRows::timed(benchmark::RegisterBenchmark(name.c_str(), openPhoto, kind, mp, encoding,
                                                      orientation, against, ratioMax),
                         1);
    };
    for (const PanelRig::Kind kind : panels) {
        for (const int mp : BenchRows::sizes()) {
            for (const auto encoding : {BenchFixtures::Baseline, BenchFixtures::Progressive}) {
                for (const int orientation : {1, 6})
                    add(kind, mp, encoding, orientation);
            }
        }
        for (const int mp : BenchRows::phoneSizes()) {
            for (const auto encoding : {BenchFixtures::Heic, BenchFixtures::Avif})
                add(kind, mp, encoding, 1);
        }
        // The first previews of a large photo come from a decode at an eighth of its size; a
        // smoke run tries the row on its one small photo.
        const std::vector<std::pair<int, double>> firsts =
            BenchRows::smoke() ? std::vector<std::pair<int, double>>{{3, 1.5}}
                               : std::vector<std::pair<int, double>>{{12, 1.5}, {48, 1.3}};
        for (const auto &first : firsts)
            add(kind, first.first, BenchFixtures::Baseline, 1, Against::EighthDecode,
                first.second);
    }
}

void BenchRows::registerMemoryRows()
{
    for (const int mp : BenchRows::sizes()) {
        const std::vector<std::pair<BenchFixtures::Encoding, int>> kinds = {
            {BenchFixtures::Baseline, 1},
            {BenchFixtures::Baseline, 6},
            {BenchFixtures::Progressive, 1}};
        std::vector<std::pair<BenchFixtures::Encoding, int>> rows = kinds;
        const std::vector<int> phones = BenchRows::phoneSizes();
        if (std::find(phones.begin(), phones.end(), mp) != phones.end())
            rows.insert(rows.end(), {{BenchFixtures::Heic, 1}, {BenchFixtures::Avif, 1}});
        for (const auto &kind : rows) {
            const std::string name = "B5_memory/" + BenchRows::sizeName(mp) + "/" +
                                     BenchFixtures::encodingName(kind.first) + "/o" +
                                     std::to_string(kind.second);
            benchmark::RegisterBenchmark(name.c_str(), memoryOverSteps, name, mp, kind.first,
                                         kind.second)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    // 1 KB files whose header alone lies: far over the pixel limit, and just over it, where a
    // JPEG would be decoded reduced.
    for (const char *format : {"png", "jpeg"}) {
        for (const QSize declared : {QSize(20000, 20000), QSize(10001, 10000)}) {
            const std::string name = std::string("B6_refuse/") + format + "/header-" +
                                     std::to_string(declared.width()) + "x" +
                                     std::to_string(declared.height());
            BenchRows::timed(benchmark::RegisterBenchmark(name.c_str(), refuseLiar,
                                                          BenchFixtures::liar(format, declared),
                                                          declared, 2.0, 10.0),
                             2000);
        }
    }
    // A complete PNG just over the limit: only the header's count of pixels refuses it before a
    // decode of all of them.
    const QSize overLimit(10001, 10000);
    BenchRows::timed(benchmark::RegisterBenchmark("B6_refuse/png/black-10001x10000", refuseLiar,
                                                  BenchFixtures::blackPng(overLimit), overLimit,
                                                  2.0, 10.0),
                     500);
    // Real photos' files declaring far more than their data holds: every structure check passes,
    // only the count of the coded data tells. That count reads the file's data, where the
    // baseline reads its header: a few times the baseline, where a decode that finds the data
    // missing takes a thousand times and hundreds of MiB.
    struct Inflated
    {
        const char *name;
        QSize stored;
        BenchFixtures::Encoding encoding;
        QSize declared;
        int padding;
    };
    const Inflated inflated[] = {
        {"baseline-as-10000x10000", {800, 600}, BenchFixtures::Baseline, {10000, 10000}, 0},
        {"progressive-as-10000x10000", {640, 480}, BenchFixtures::Progressive, {10000, 10000}, 0},
        {"padded-as-30000x30000", {320, 240}, BenchFixtures::Baseline, {30000, 30000}, 150000},
    };
    for (const Inflated &file : inflated) {
        const QString path = BenchFixtures::inflatedPhoto(file.stored, file.encoding,
                                                          file.declared, file.padding);
        BenchRows::timed(benchmark::RegisterBenchmark(
                             (std::string("B6_refuse/jpeg/") + file.name).c_str(), refuseLiar,
                             path, file.declared, 8.0, 32.0),
                         500);
    }
}
