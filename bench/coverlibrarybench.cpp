// ---- B8: the cover library over a folder of many pictures --------------------------------
//
// One package of small JPEGs, loaded by a shown grid and then scrolled from top to bottom a
// page at a time: the longest the GUI thread went without running its event loop, what the
// process grew by, and what it still holds once the grid is gone. Measured in a process of its
// own.

#include "benchrows.h"
#include "processmemory.h"
#include "rowapart.h"
#include "samerunsamples.h"

#include <icongroupwidget.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr int kPictures = 10000;
constexpr int kSmokePictures = 200;
constexpr int kLoadWaitMs = 600000;

// @p count JPEGs of 320 x 180 in one package folder of @p root, each a colour of its own so that
// no decoder can share work between them.
bool writePackage(const QString &root, int count)
{
    const QString folder = QDir(root).filePath(QStringLiteral("many"));
    if (!QDir().mkpath(folder))
        return false;
    QImage image(320, 180, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        image.fill(QColor::fromHsv(i % 360, 128 + i % 128, 160 + i % 96));
        if (!image.save(QDir(folder).filePath(QStringLiteral("cover-%1.jpg").arg(i)), "JPEG", 80))
            return false;
    }
    return true;
}

// The longest gap between turns of the GUI thread's event loop while it lives.
class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

struct LibraryFigures
{
    double listingSeconds = 0;
    double loadSeconds = 0;
    qint64 stallMs = 0;
    qint64 grown = 0;
    qint64 kept = 0;
    qint64 heapKept = 0;
    int scrolled = 0;
    QString error;
};

// One load and scroll of a package of @p count pictures written for it.
LibraryFigures measureLibrary(int count)
{
    LibraryFigures figures;
    QTemporaryDir root;
    if (!root.isValid() || !writePackage(root.path(), count)) {
        figures.error = QStringLiteral("the pictures could not be written");
        return figures;
    }
    // What any loader pays: reading the folder's names.
    figures.listingSeconds = SameRunSamples::seconds([&] {
        benchmark::DoNotOptimize(QDir(root.filePath(QStringLiteral("many"))).entryList());
    });

    IconGroupWidget::setPackageDirectory(root.path());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    ProcessMemory::releaseFreed();
    const qint64 before = ProcessMemory::resident();
    const qint64 heapBefore = ProcessMemory::heapInUse();
    ProcessMemory::resetPeak();
    {
        StallProbe probe;
        QElapsedTimer clock;
        clock.start();
        auto grid = std::make_unique<IconGroupWidget>();
        QSignalSpy finished(grid.get(), &IconGroupWidget::packagesLoadedFinished);
        grid->resize(656, 400);
        grid->show();
        if (!finished.wait(kLoadWaitMs)) {
            figures.error = QStringLiteral("the library did not finish loading");
            return figures;
        }
        figures.loadSeconds = clock.elapsed() / 1e3;
        auto *area = grid->findChild<QScrollArea *>();
        QScrollBar *bar = area ? area->verticalScrollBar() : nullptr;
        if (!bar || bar->maximum() <= 0) {
            figures.error = QStringLiteral("the grid does not scroll");
            return figures;
        }
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            QCoreApplication::processEvents();
            ++figures.scrolled;
        }
        figures.stallMs = probe.longestMs();
        figures.grown = ProcessMemory::peak() - before;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThreadPool::globalInstance()->waitForDone();
    ProcessMemory::releaseFreed();
    figures.kept = ProcessMemory::resident() - before;
    figures.heapKept = ProcessMemory::heapInUse() - heapBefore;
    IconGroupWidget::setPackageDirectory(QString());
    return figures;
}

void coverLibrary(benchmark::State &state, const std::string &row, int count)
{
    for (auto _ : state) {
        LibraryFigures figures;
        if (RowApart::measuringHere()) {
            // In a fresh process: in the suite's, what the grid gives back lands in a heap that
            // earlier rows' large pictures have cut up, and the C library keeps much of it.
            figures = measureLibrary(count);
            RowApart::print({figures.listingSeconds, figures.loadSeconds, double(figures.stallMs),
                             double(figures.grown), double(figures.kept),
                             double(figures.heapKept), double(figures.scrolled)},
                            figures.error.isEmpty());
        } else {
            const std::vector<double> apart = RowApart::run(row, 7, &figures.error);
            if (!apart.empty()) {
                figures.listingSeconds = apart[0];
                figures.loadSeconds = apart[1];
                figures.stallMs = qint64(apart[2]);
                figures.grown = qint64(apart[3]);
                figures.kept = qint64(apart[4]);
                figures.heapKept = qint64(apart[5]);
                figures.scrolled = int(apart[6]);
            }
        }
        if (!figures.error.isEmpty()) {
            state.SkipWithError(qPrintable(figures.error));
            break;
        }
        const double stall = double(figures.stallMs);
        const double listingMs = figures.listingSeconds * 1e3;
        state.SetIterationTime(figures.loadSeconds);
        state.counters["figure"] = stall;
        state.counters["baseline"] = listingMs;
        state.counters["ratio"] = stall / std::max(listingMs, 1e-3);
        state.counters["stall_ms"] = stall;
        state.counters["stall_ms_max"] = 50.0;
        state.counters["growth_MiB"] = ProcessMemory::mebibytes(figures.grown);
        state.counters["growth_MiB_max"] = 150.0;
        state.counters["kept_MiB"] = ProcessMemory::mebibytes(std::max<qint64>(figures.kept, 0));
        state.counters["kept_MiB_max"] = 16.0;
        // What the program itself still holds, beside what stays resident.
        state.counters["info_heap_kept_MiB"] = ProcessMemory::mebibytes(figures.heapKept);
        state.counters["info_load_s"] = figures.loadSeconds;
        state.counters["info_pages_scrolled"] = figures.scrolled;
        state.SetLabel("ms");
    }
}

} // namespace

void BenchRows::registerCoverLibraryRows()
{
    const int count = smoke() ? kSmokePictures : kPictures;
    const std::string name = "B8_coverLibrary/" + std::to_string(count) + "pictures";
    timed(benchmark::RegisterBenchmark(name.c_str(), coverLibrary, name, count), 1);
}
