#include "benchrows.h"
#include "childprocess.h"
#include "samerunsamples.h"

#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <vector>

namespace {

// ---- B11: the demo's command line renders a picture file, a process of its own ------------

constexpr int kRuns = 15;
constexpr double kSmallRenderMsMax = 60;

// A 64 x 64 PNG with something in it: the middle of the 3 MP photo, scaled.
QString smallPicture()
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("small.png"));
    if (!QFile::exists(path)) {
        const QImage photo(BenchFixtures::photo(3, BenchFixtures::Baseline, 1));
        photo.scaled(64, 64, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
            .copy(0, 0, 64, 64)
            .save(path);
    }
    return path;
}

// The demo renders the baseline JPEG photo of @p megapixels (the 64 x 64 PNG for 0) for avatar
// type @p type into a PNG, as a user runs it from a shell,
// beside the same program started only to print its help and quit: the process's start-up
// (loading its libraries, the application object, its catalogues) with nothing rendered.
// @p renderMsMax is the target for the whole run, 0 for none; djpeg's decode of the same file
// is shown for JPEGs, a floor no program that reads the photo can go under.
void commandLine(benchmark::State &state, int type, int megapixels, double renderMsMax)
{
    const QString input = megapixels == 0
                              ? smallPicture()
                              : BenchFixtures::photo(megapixels, BenchFixtures::Baseline, 1);
    const QByteArray demo = QByteArrayLiteral(AVATARKIT_DEMO);
    QTemporaryDir folder;
    if (demo.isEmpty() || !QFile::exists(QString::fromLocal8Bit(demo)) || !folder.isValid()) {
        for (auto _ : state)
            BenchRows::skip(state, "the demo is not built in this tree");
        return;
    }
    const QByteArray output = QFile::encodeName(folder.filePath(QStringLiteral("rendered.png")));
    const std::vector<QByteArray> render = {"--type", QByteArray::number(type), "--input",
                                            QFile::encodeName(input), "--output", output};
    const QByteArray djpeg = QFile::encodeName(QStandardPaths::findExecutable("djpeg"));
    SameRunSamples samples;
    std::vector<double> decodes;
    for (auto _ : state) {
        const int runs = BenchRows::smoke() ? 1 : kRuns;
        for (int i = 0; i < runs; ++i) {
            QFile::remove(QFile::decodeName(output));
            const double started = ChildProcess::run(demo, {"--help"});
            const double rendered = ChildProcess::run(demo, render);
            if (started < 0 || rendered < 0 || QImage(QFile::decodeName(output)).isNull()) {
                state.SkipWithError("the demo did not render the picture");
                return;
            }
            samples.add(rendered, started);
            if (megapixels > 0 && !djpeg.isEmpty())
                decodes.push_back(
                    ChildProcess::run(djpeg, {"-outfile", "/dev/null", QFile::encodeName(input)}));
        }
        samples.report(state, 0);
        state.SetIterationTime(state.counters["figure"] / 1e3);
    }
    if (renderMsMax > 0)
        state.counters["figure_max"] = renderMsMax;
    if (!decodes.empty())
        state.counters["info_djpeg_ms"] = SameRunSamples::median(decodes) * 1e3;
}

} // namespace

void BenchRows::registerCommandLineRows()
{
    for (int type = 0; type <= 3; ++type) {
        const std::string name = "B11_commandLine/type" + std::to_string(type) + "/64x64png";
        timed(benchmark::RegisterBenchmark(name.c_str(), commandLine, type, 0,
                                           kSmallRenderMsMax),
              1);
    }
    for (const int mp : sizes()) {
        if (mp != 12 && !smoke())
            continue;
        const std::string name = "B11_commandLine/type0/" + sizeName(mp) + "/baseline";
        timed(benchmark::RegisterBenchmark(name.c_str(), commandLine, 0, mp, 0.0),
              1);
    }
}
