// ---- B8: the cover library over a folder of many pictures, and over a huge index ----------
//
// One package of small JPEGs, loaded by a shown grid and then scrolled from top to bottom a
// page at a time, each page waited on until every thumbnail in sight is decoded and painted:
// how long that took per page, the longest the GUI thread went without running its event loop,
// what the process grew by, and what it still holds once the grid is gone. Measured in a
// process of its own.
//
// An index of very many one-picture packages, served as files: a shown grid loads it into an
// empty cache, then a second grid loads it again from that cache. The longest the GUI thread
// went without running its event loop over both, and how long each load took.

#include "benchrows.h"
#include "processmemory.h"
#include "rowapart.h"
#include "samerunsamples.h"

#include <icongroupwidget.h>

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kPictures = 10000;
constexpr int kSmokePictures = 200;
constexpr int kLoadWaitMs = 600000;
constexpr int kIndexPackages = 20000;
constexpr int kSmokeIndexPackages = 200;
constexpr int kPageWaitMs = 10000;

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

// Whether @p viewport shows cells of @p grid and every one of them, even in part, has painted its
// picture. The cells are the grid's children named "cover_<index>"; each tells whether it has
// painted its picture since it got it.
bool thumbnailsInSightShown(const QWidget *grid, const QWidget *viewport)
{
    const QRect seen = viewport->rect();
    int inSight = 0;
    for (const QObject *child : grid->children()) {
        const auto *cell = qobject_cast<const QWidget *>(child);
        if (!cell || !cell->isVisible() || !cell->objectName().startsWith(QLatin1String("cover_")))
            continue;
        if (!QRect(cell->mapTo(viewport, QPoint(0, 0)), cell->size()).intersects(seen))
            continue;
        if (!cell->property("pictureShown").toBool())
            return false;
        ++inSight;
    }
    return inSight > 0;
}

// Milliseconds from @p since (the scroll, or the end of the load) until the thumbnails in sight
// are all painted, running the event loop meanwhile; negative when they are not within
// kPageWaitMs.
double waitForThumbnailsInSight(const QWidget *grid, const QWidget *viewport,
                                const QElapsedTimer &since)
{
    while (!thumbnailsInSightShown(grid, viewport)) {
        if (since.elapsed() > kPageWaitMs)
            return -1;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return since.nsecsElapsed() / 1e6;
}

// The value below which @p fraction of @p values lie (nearest rank); 0 for none.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

struct LibraryFigures
{
    double listingSeconds = 0;
    double loadSeconds = 0;
    // Per page, from the scroll (or the load, for the first) to its last thumbnail painted.
    double shownP95Ms = 0;
    double shownMedianMs = 0;
    double shownWorstMs = 0;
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
    figures.listingSeconds = SameRunSamples::seconds(
        [&] { benchmark::DoNotOptimize(QDir(root.filePath(QStringLiteral("many"))).entryList()); });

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
        if (!bar || bar->maximum() <= 0 || !area->widget()) {
            figures.error = QStringLiteral("the grid does not scroll");
            return figures;
        }
        std::vector<double> shown;
        QElapsedTimer page;
        page.start();
        for (;;) {
            const double ms = waitForThumbnailsInSight(area->widget(), area->viewport(), page);
            if (ms < 0) {
                figures.error = QStringLiteral("the thumbnails in sight were not shown");
                return figures;
            }
            shown.push_back(ms);
            if (bar->value() >= bar->maximum())
                break;
            page.start(); // the scroll itself, which makes the new cells, counts too
            bar->setValue(bar->value() + bar->pageStep());
            ++figures.scrolled;
        }
        figures.stallMs = probe.longestMs();
        figures.shownP95Ms = percentile(shown, 0.95);
        figures.shownMedianMs = SameRunSamples::median(shown);
        figures.shownWorstMs = *std::max_element(shown.begin(), shown.end());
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

// An index of @p count packages of one picture each, all the same small PNG under
// @p root/pictures, written to @p root/index.json; its bytes, empty when it cannot be written.
QByteArray writeIndex(const QString &root, int count)
{
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray picture;
    QBuffer buffer(&picture);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") ||
        !QDir().mkpath(QDir(root).filePath(QStringLiteral("pictures"))))
        return {};
    QFile pictureFile(QDir(root).filePath(QStringLiteral("pictures/cover.png")));
    if (!pictureFile.open(QIODevice::WriteOnly) || pictureFile.write(picture) != picture.size())
        return {};
    const QJsonObject entry{
        {QStringLiteral("url"), QStringLiteral("pictures/cover.png")},
        {QStringLiteral("sha256"),
         QString::fromLatin1(
             QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex())},
        {QStringLiteral("size"), picture.size()}};
    QJsonArray packages;
    for (int i = 0; i < count; ++i) {
        packages.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("p%1").arg(i)},
                                    {QStringLiteral("name"), QStringLiteral("Package %1").arg(i)},
                                    {QStringLiteral("version"), QStringLiteral("1")},
                                    {QStringLiteral("images"), QJsonArray{entry}}});
    }
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("packages"), packages}})
                                 .toJson(QJsonDocument::Compact);
    QFile indexFile(QDir(root).filePath(QStringLiteral("index.json")));
    if (!indexFile.open(QIODevice::WriteOnly) || indexFile.write(bytes) != bytes.size())
        return {};
    return bytes;
}

struct IndexFigures
{
    double parseSeconds = 0;
    double coldSeconds = 0;
    double warmSeconds = 0;
    qint64 stallMs = 0;
    int packages = 0; // shown by the second grid
    QString error;
};

// Seconds until a shown grid has loaded the index set for new grids; negative when it never does
// or shows nothing. @p packages is set to how many packages it shows.
double loadIndexOnce(int *packages)
{
    QElapsedTimer clock;
    clock.start();
    auto grid = std::make_unique<IconGroupWidget>();
    QSignalSpy finished(grid.get(), &IconGroupWidget::packagesLoadedFinished);
    grid->resize(656, 400);
    grid->show();
    if (!finished.wait(kLoadWaitMs) || grid->isEmpty())
        return -1;
    const double seconds = clock.elapsed() / 1e3;
    // In one walk over the grid's widgets: asking for each chip by its name walks them all for
    // each, thousands of times over, and the probe would take that for the grid's stall.
    const QLatin1String prefix("package_");
    QSet<int> chips;
    for (const QWidget *chip : grid->findChildren<QWidget *>())
        if (chip->objectName().startsWith(prefix))
            chips.insert(chip->objectName().mid(prefix.size()).toInt());
    *packages = 0;
    while (chips.contains(*packages))
        ++*packages;
    return seconds;
}

IndexFigures measureIndex(int count)
{
    IndexFigures figures;
    QTemporaryDir root;
    const QByteArray bytes = root.isValid() ? writeIndex(root.path(), count) : QByteArray();
    if (bytes.isEmpty()) {
        figures.error = QStringLiteral("the index could not be written");
        return figures;
    }
    // What any client of such an index pays: parsing its text.
    figures.parseSeconds = SameRunSamples::seconds(
        [&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes).isObject()); });
    // The grids keep their pictures under the home's cache: a home of the row's own starts empty.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))));
    IconGroupWidget::setPackageIndexUrl(
        QUrl::fromLocalFile(root.filePath(QStringLiteral("index.json"))));
    {
        StallProbe probe;
        figures.coldSeconds = loadIndexOnce(&figures.packages);
        figures.warmSeconds = figures.coldSeconds < 0 ? -1 : loadIndexOnce(&figures.packages);
        figures.stallMs = probe.longestMs();
    }
    IconGroupWidget::setPackageIndexUrl(QUrl());
    qputenv("HOME", home);
    if (figures.coldSeconds < 0 || figures.warmSeconds < 0)
        figures.error = QStringLiteral("the library did not finish loading");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThreadPool::globalInstance()->waitForDone();
    return figures;
}

void coverIndex(benchmark::State &state, const std::string &row, int count)
{
    for (auto _ : state) {
        IndexFigures figures;
        if (RowApart::measuringHere()) {
            // In a fresh process, so that no earlier row's threads or caches share the load.
            figures = measureIndex(count);
            RowApart::print({figures.parseSeconds, figures.coldSeconds, figures.warmSeconds,
                             double(figures.stallMs), double(figures.packages)},
                            figures.error.isEmpty());
        } else {
            const std::vector<double> apart = RowApart::run(row, 5, &figures.error);
            if (!apart.empty()) {
                figures.parseSeconds = apart[0];
                figures.coldSeconds = apart[1];
                figures.warmSeconds = apart[2];
                figures.stallMs = qint64(apart[3]);
                figures.packages = int(apart[4]);
            }
        }
        if (!figures.error.isEmpty()) {
            state.SkipWithError(qPrintable(figures.error));
            break;
        }
        const double stall = double(figures.stallMs);
        const double parseMs = figures.parseSeconds * 1e3;
        state.SetIterationTime(figures.coldSeconds);
        state.counters["figure"] = stall;
        state.counters["baseline"] = parseMs;
        state.counters["ratio"] = stall / std::max(parseMs, 1e-3);
        state.counters["stall_ms"] = stall;
        state.counters["stall_ms_max"] = 50.0;
        state.counters["load_s"] = figures.coldSeconds;
        state.counters["load_s_max"] = 2.0;
        state.counters["cached_load_s"] = figures.warmSeconds;
        state.counters["cached_load_s_max"] = 2.0;
        state.counters["info_packages_shown"] = figures.packages;
        state.SetLabel("ms");
    }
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
                             double(figures.grown), double(figures.kept), double(figures.heapKept),
                             double(figures.scrolled), figures.shownP95Ms, figures.shownMedianMs,
                             figures.shownWorstMs},
                            figures.error.isEmpty());
        } else {
            const std::vector<double> apart = RowApart::run(row, 10, &figures.error);
            if (!apart.empty()) {
                figures.listingSeconds = apart[0];
                figures.loadSeconds = apart[1];
                figures.stallMs = qint64(apart[2]);
                figures.grown = qint64(apart[3]);
                figures.kept = qint64(apart[4]);
                figures.heapKept = qint64(apart[5]);
                figures.scrolled = int(apart[6]);
                figures.shownP95Ms = apart[7];
                figures.shownMedianMs = apart[8];
                figures.shownWorstMs = apart[9];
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
        // Each page's wait for its last thumbnail in sight to be painted.
        state.counters["last_thumbnail_p95_ms"] = figures.shownP95Ms;
        state.counters["last_thumbnail_p95_ms_max"] = 100.0;
        state.counters["info_last_thumbnail_median_ms"] = figures.shownMedianMs;
        state.counters["info_last_thumbnail_worst_ms"] = figures.shownWorstMs;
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

    const int packages = smoke() ? kSmokeIndexPackages : kIndexPackages;
    const std::string indexName = "B8_coverIndex/" + std::to_string(packages) + "packages";
    timed(benchmark::RegisterBenchmark(indexName.c_str(), coverIndex, indexName, packages), 1);
}
