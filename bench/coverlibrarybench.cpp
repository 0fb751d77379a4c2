// ---- B8: the cover library over a folder of many pictures --------------------------------
//
// One package of small JPEGs, loaded by a shown grid and then scrolled from top to bottom a
// page at a time: the longest the GUI thread went without running its event loop, what the
// process grew by, and what it still holds once the grid is gone.

#include "benchrows.h"
#include "processmemory.h"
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

void coverLibrary(benchmark::State &state, int count)
{
    QTemporaryDir root;
    if (!root.isValid() || !writePackage(root.path(), count)) {
        state.SkipWithError("the pictures could not be written");
        return;
    }
    for (auto _ : state) {
        // What any loader pays: reading the folder's names.
        const double listing = SameRunSamples::seconds([&] {
            benchmark::DoNotOptimize(QDir(root.filePath(QStringLiteral("many"))).entryList());
        });

        IconGroupWidget::setPackageDirectory(root.path());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        ProcessMemory::releaseFreed();
        const qint64 before = ProcessMemory::resident();
        ProcessMemory::resetPeak();

        qint64 stall = 0;
        double loadSeconds = 0;
        qint64 grown = 0;
        int scrolled = 0;
        {
            StallProbe probe;
            QElapsedTimer clock;
            clock.start();
            auto grid = std::make_unique<IconGroupWidget>();
            QSignalSpy finished(grid.get(), &IconGroupWidget::packagesLoadedFinished);
            grid->resize(656, 400);
            grid->show();
            if (!finished.wait(kLoadWaitMs)) {
                state.SkipWithError("the library did not finish loading");
                break;
            }
            loadSeconds = clock.elapsed() / 1e3;
            auto *area = grid->findChild<QScrollArea *>();
            QScrollBar *bar = area ? area->verticalScrollBar() : nullptr;
            if (!bar || bar->maximum() <= 0) {
                state.SkipWithError("the grid does not scroll");
                break;
            }
            while (bar->value() < bar->maximum()) {
                bar->setValue(bar->value() + bar->pageStep());
                QCoreApplication::processEvents();
                ++scrolled;
            }
            stall = probe.longestMs();
            grown = ProcessMemory::peak() - before;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThreadPool::globalInstance()->waitForDone();
        ProcessMemory::releaseFreed();
        const qint64 kept = ProcessMemory::resident() - before;

        state.SetIterationTime(loadSeconds);
        state.counters["figure"] = double(stall);
        state.counters["baseline"] = listing * 1e3;
        state.counters["ratio"] = double(stall) / std::max(listing * 1e3, 1e-3);
        state.counters["stall_ms"] = double(stall);
        state.counters["stall_ms_max"] = 50.0;
        state.counters["growth_MiB"] = ProcessMemory::mebibytes(grown);
        state.counters["growth_MiB_max"] = 150.0;
        state.counters["kept_MiB"] = ProcessMemory::mebibytes(std::max<qint64>(kept, 0));
        state.counters["kept_MiB_max"] = 16.0;
        state.counters["info_load_s"] = loadSeconds;
        state.counters["info_pages_scrolled"] = scrolled;
        state.SetLabel("ms");
    }
    IconGroupWidget::setPackageDirectory(QString());
}

} // namespace

void BenchRows::registerCoverLibraryRows()
{
    const int count = smoke() ? kSmokePictures : kPictures;
    const std::string name = "B8_coverLibrary/" + std::to_string(count) + "pictures";
    timed(benchmark::RegisterBenchmark(name.c_str(), coverLibrary, count), 1);
}
