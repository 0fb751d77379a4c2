// The benchmark suite: every row prints its figure beside a baseline measured in the same run,
// because absolute times on shared machines are noisy and the ratios are what is compared.
//
// Run headless (offscreen by default). --smoke runs each benchmark once at its smallest case,
// which is what the test suite does to keep the suite building and running. The usual
// --benchmark_filter=REGEX selects rows.

#include "benchfixtures.h"
#include "benchrows.h"
#include "targetreporter.h"

#include <QApplication>
#include <QImageReader>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

QtMessageHandler g_defaultHandler = nullptr;

// The offscreen platform says this for every top-level window it shows; it tells nothing here.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    g_defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    bool smoke = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            smoke = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    g_defaultHandler = qInstallMessageHandler(quietHandler);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    // The panels remember the upload path in the settings store: kept away from the user's.
    QStandardPaths::setTestModeEnabled(true);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6's reader refuses by default any picture over 128 MiB, a 48 MP photo among them,
    // where Qt 5's reads it: raised, the baselines read the largest fixtures on both.
    QImageReader::setAllocationLimit(1024);
#endif

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    BenchRows::registerAll(smoke);

    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    BenchRows::release();
    BenchFixtures::clear();
    return reporter.errors() == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
