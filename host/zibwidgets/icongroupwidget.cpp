#include "icongroupwidget.h"

#include "coverdownloader.h"
#include "covergrid.h"
#include "coverpackageloader.h"
#include "gridscrollarea.h"
#include "packagechip.h"
#include "packagestrip.h"
#include "statusview.h"
#include "thumbnaildecoder.h"

#include <globalstyle.h>
#include <zibutils.h>

#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kThumbnailDecodeSide = 160; // logical pixels a thumbnail is decoded to cover
constexpr double kWidestCell = 16.0 / 9.0;
constexpr int kMoreComingHeight = 60; // the busy ring and one line of text
// Enough for a few screens of the densest grid; what the packages hold does not matter.
constexpr qint64 kThumbnailBudget = 64 * 1024 * 1024;

constexpr int kDefaultTransferTimeout = 15000;

// These settings are copied by the constructor, so a change affects only widgets made afterwards.
QString g_packageDirectory;
QUrl g_packageIndexUrl;
int g_transferTimeout = kDefaultTransferTimeout;

QString installedCovers()
{
    // The ".." is resolved as text: a program in /opt/kit/bin looks in
    // /opt/kit/share/avatarkit/covers.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/avatarkit/covers"));
}

// Cells take the shape of the package's first picture, between square and 16:9.
double cellAspect(const QVector<CoverEntry> &entries)
{
    // Needs at least one entry. A first picture of 1920x800 has the ratio 2.4 and is held to 16:9,
    // one of 600x800 gives 0.75 and becomes square. With neither thumbnail nor shape the size is
    // invalid and the result is square too.
    const CoverEntry &entry = entries.first();
    const QSize first = entry.thumbnail.isNull() ? entry.shape : entry.thumbnail.size();
    return std::clamp(double(first.width()) / std::max(1, first.height()), 1.0, kWidestCell);
}

// Any sub-folder counts, even one without pictures. A directory that doesn't exist lists nothing
// and so gives false.
bool holdsPackages(const QString &directory)
{
    return !QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

// The index of the picture at @p path among @p entries; -1 when it is not there.
int pictureAt(const QVector<CoverEntry> &entries, const QString &path)
{
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&path](const CoverEntry &e) { return e.path == path; });
    return found == entries.end() ? -1 : int(found - entries.begin());
}

} // namespace

struct IconGroupWidget::Private
{
    // Where to load from, as set when the grid was made; loading waits until it is wanted.
    QString directory;
    QUrl indexUrl;
    int transferTimeout = kDefaultTransferTimeout;
    QSize thumbnailSize;
    // Set once and not reset, so each widget loads a single time.
    bool started = false;

    QVector<CoverPackage> packages;
    QVector<int> positions; // of each package in its source's order, ascending
    QFutureWatcher<QVector<CoverPackage>> watcher;
    CoverDownloader *downloader = nullptr;
    // Shared with the worker, which outlives the widget when the widget goes first.
    QSharedPointer<std::atomic_bool> cancelled = QSharedPointer<std::atomic_bool>::create(false);
    // Stays false while downloads are still adding packages, even if some are already on display.
    bool loaded = false;
    int currentPackage = -1;
    int selectedPackage = -1;
    int selectedImage = -1;
    // A selection requested before loading ended. A later request replaces an earlier one.
    int pendingPackage = -1;
    int pendingImage = -1;
    bool hasPending = false;

    PackageStrip *packageStrip = nullptr; // holds a chip for each package, in their order
    QStackedWidget *pages = nullptr;
    StatusView *status = nullptr;
    StatusView *moreComing = nullptr; // below a grid whose packages are still downloading
    ThumbnailDecoder *decoder = nullptr;
    CoverGrid *grid = nullptr;
    GridScrollArea *scrollArea = nullptr;
};

IconGroupWidget::IconGroupWidget(QWidget *parent)
    : QWidget(parent)
    , m_d(new Private)
{
    m_d->packageStrip = new PackageStrip;
    m_d->packageStrip->setObjectName(QStringLiteral("packages"));
    m_d->packageStrip->hide();

    // Decode thumbnails at the densest screen's pixel size; QImage only off the GUI thread.
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int side = int(std::ceil(kThumbnailDecodeSide * ratio));
    m_d->thumbnailSize = QSize(side, side);
    m_d->directory = g_packageIndexUrl.isEmpty() ? packageDirectory() : QString();
    m_d->indexUrl = g_packageIndexUrl;
    m_d->transferTimeout = g_transferTimeout;

    m_d->status = new StatusView;
    m_d->decoder = new ThumbnailDecoder(m_d->thumbnailSize, kThumbnailBudget, this);
    connect(m_d->decoder, &ThumbnailDecoder::unreadable, this, &IconGroupWidget::dropPicture);
    m_d->grid = new CoverGrid(m_d->decoder);
    connect(m_d->grid, &CoverGrid::picked, this, &IconGroupWidget::pickPicture);
    m_d->scrollArea = new GridScrollArea(m_d->grid);
    m_d->pages = new QStackedWidget;
    m_d->pages->addWidget(m_d->status);
    m_d->pages->addWidget(m_d->scrollArea);
    m_d->status->setBusy(tr("Loading covers…"));
    m_d->moreComing = new StatusView;
    m_d->moreComing->setObjectName(QStringLiteral("moreCovers"));
    m_d->moreComing->setFixedHeight(kMoreComingHeight);
    m_d->moreComing->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_d->packageStrip);
    layout->addWidget(m_d->pages, 1);
    layout->addWidget(m_d->moreComing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

IconGroupWidget::~IconGroupWidget()
{
    // The worker may still run; it stops at its next picture and its result is dropped with
    // the watcher, which is gone before any finished signal could reach this object.
    m_d->cancelled->store(true);
    m_d->watcher.disconnect(this);
    if (m_d->downloader)
        m_d->downloader->disconnect(this);
    m_d->decoder->disconnect(this);
    // The children outlive m_d by a little while the base class deletes them.
    for (int i = 0; i < m_d->packageStrip->count(); ++i)
        m_d->packageStrip->chip(i)->disconnect(this);
}

void IconGroupWidget::startLoading()
{
    if (m_d->started)
        return;
    m_d->started = true;
    if (!m_d->indexUrl.isEmpty()) {
        const QString cache = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                                  .filePath(QStringLiteral("covers"));
        m_d->downloader = new CoverDownloader(m_d->indexUrl, cache, m_d->thumbnailSize,
                                              m_d->transferTimeout, this);
        connect(m_d->downloader, &CoverDownloader::packagesChanged, this,
                [this](const QVector<int> &positions) {
                    QVector<QPair<int, CoverPackage>> changes;
                    changes.reserve(positions.size());
                    for (int position : positions)
                        changes.append({position, m_d->downloader->package(position)});
                    updatePackages(changes);
                });
        connect(m_d->downloader, &CoverDownloader::finished, this, &IconGroupWidget::finishLoading);
        m_d->downloader->start();
        return;
    }

    connect(&m_d->watcher, &QFutureWatcher<QVector<CoverPackage>>::finished, this, [this] {
        const QVector<CoverPackage> packages = m_d->watcher.result();
        QVector<QPair<int, CoverPackage>> changes;
        changes.reserve(packages.size());
        for (int i = 0; i < packages.size(); ++i)
            changes.append({i, packages.at(i)});
        updatePackages(changes);
        finishLoading();
    });
    m_d->watcher.setFuture(QtConcurrent::run(
        [directory = m_d->directory, size = m_d->thumbnailSize, cancelled = m_d->cancelled] {
            return CoverPackageLoader::load(directory, size, *cancelled);
        }));
}

void IconGroupWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startLoading();
}

void IconGroupWidget::setPackageDirectory(const QString &path)
{
    g_packageDirectory = path;
}

// The order is the directory set by the program, then the user's own covers if that folder has any
// sub-folder, then the installed ones.
QString IconGroupWidget::packageDirectory()
{
    if (!g_packageDirectory.isEmpty())
        return g_packageDirectory;
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString userCovers = QDir(appData).filePath(QStringLiteral("covers"));
    // With an empty appData the path would be relative to the working directory, so it is ruled
    // out first.
    if (!appData.isEmpty() && holdsPackages(userCovers))
        return userCovers;
    return installedCovers();
}

void IconGroupWidget::setPackageIndexUrl(const QUrl &url)
{
    g_packageIndexUrl = url;
}

QUrl IconGroupWidget::packageIndexUrl()
{
    return g_packageIndexUrl;
}

// Zero or a negative value restores the default.
void IconGroupWidget::setTransferTimeout(int milliseconds)
{
    g_transferTimeout = milliseconds > 0 ? milliseconds : kDefaultTransferTimeout;
}

QSize IconGroupWidget::sizeHint() const
{
    return QSize(290, 320);
}

// Asking whether the packages are there is asking for them, also of a grid not yet shown.
bool IconGroupWidget::isEmpty() const
{
    const_cast<IconGroupWidget *>(this)->startLoading();
    // False while loading, so false alone doesn't prove that there are packages; isLoaded() tells
    // the cases apart.
    return m_d->loaded && m_d->packages.isEmpty();
}

bool IconGroupWidget::isLoaded() const
{
    const_cast<IconGroupWidget *>(this)->startLoading();
    return m_d->loaded;
}

QString IconGroupWidget::getCurrentName() const
{
    if (m_d->currentPackage < 0 || m_d->currentPackage >= m_d->packages.size())
        return QString();
    return m_d->packages.at(m_d->currentPackage).name;
}

// Reports the package on display, with image -1 if the pick lies elsewhere. After picking image 3
// of package 0 and moving to package 1 the result is 1 and -1.
void IconGroupWidget::getCurrentSelected(int &packageIndex, int &imageIndex) const
{
    packageIndex = m_d->currentPackage;
    imageIndex = m_d->selectedPackage == m_d->currentPackage && m_d->currentPackage >= 0
                     ? m_d->selectedImage
                     : -1;
}

// Selects from code, without emitting currentSelectedImageChanged. An image index out of range
// clears the pick but still shows the package; a package index out of range changes nothing.
void IconGroupWidget::setCurrentSelected(int packageIndex, int imageIndex)
{
    if (!m_d->loaded) {
        // Applied once the packages are there.
        startLoading();
        m_d->pendingPackage = packageIndex;
        m_d->pendingImage = imageIndex;
        m_d->hasPending = true;
        return;
    }
    if (packageIndex < 0 || packageIndex >= m_d->packages.size())
        return;
    showPackage(packageIndex);
    const int count = m_d->packages.at(packageIndex).entries.size();
    if (imageIndex >= 0 && imageIndex < count) {
        m_d->selectedPackage = packageIndex;
        m_d->selectedImage = imageIndex;
    } else {
        m_d->selectedPackage = -1;
        m_d->selectedImage = -1;
    }
    updateSelectionMarks();
}

void IconGroupWidget::updatePackages(const QVector<QPair<int, CoverPackage>> &changes)
{
    // Downloads change the packages while the user looks at them, thousands of them for a big
    // index: only what changed is touched, so the chips, the current package, the pick, the
    // focus and the place the user scrolled to stay.
    bool currentChanged = false;
    for (const auto &change : changes) {
        const auto found =
            std::lower_bound(m_d->positions.cbegin(), m_d->positions.cend(), change.first);
        const int index = int(found - m_d->positions.cbegin());
        const bool known = found != m_d->positions.cend() && *found == change.first;
        if (known && change.second.entries.isEmpty()) {
            removePackage(index);
        } else if (known) {
            replacePackage(index, change.second);
            currentChanged = currentChanged || index == m_d->currentPackage;
        } else if (!change.second.entries.isEmpty()) {
            insertPackage(index, change.first, change.second);
        }
    }

    m_d->packageStrip->setVisible(m_d->packages.size() > 1);
    if (m_d->packages.isEmpty()) {
        m_d->currentPackage = -1;
        m_d->grid->setPictures({}, 1.0);
        return;
    }
    m_d->pages->setCurrentWidget(m_d->scrollArea);
    if (!m_d->loaded && m_d->moreComing->isHidden()) {
        m_d->moreComing->setBusy(tr("Loading more covers…"));
        m_d->moreComing->show();
    }
    if (m_d->currentPackage < 0)
        showPackage(0);
    else if (currentChanged)
        showPictures();
}

void IconGroupWidget::insertPackage(int index, int position, const CoverPackage &package)
{
    m_d->packages.insert(index, package);
    m_d->positions.insert(index, position);
    if (m_d->currentPackage >= index)
        ++m_d->currentPackage;
    if (m_d->selectedPackage >= index)
        ++m_d->selectedPackage;
    PackageChip *chip = m_d->packageStrip->insertChip(index, package.name);
    connect(chip, &QAbstractButton::clicked, this,
            [this, chip] { showPackage(m_d->packageStrip->indexOf(chip)); });
    nameChipsFrom(index);
}

void IconGroupWidget::replacePackage(int index, const CoverPackage &package)
{
    CoverPackage &old = m_d->packages[index];
    if (index == m_d->selectedPackage) {
        // The pick follows its file, wherever it now is in the package.
        m_d->selectedImage = pictureAt(package.entries, old.entries.value(m_d->selectedImage).path);
        if (m_d->selectedImage < 0)
            m_d->selectedPackage = -1;
    }
    const bool renamed = old.name != package.name;
    old = package;
    if (renamed) {
        PackageChip *chip = m_d->packageStrip->chip(index);
        chip->setText(package.name);
        chip->setToolTip(package.name);
        m_d->packageStrip->chipChanged(index);
    }
}

void IconGroupWidget::removePackage(int index)
{
    m_d->packages.remove(index);
    m_d->positions.remove(index);
    if (m_d->currentPackage == index)
        m_d->currentPackage = -1;
    else if (m_d->currentPackage > index)
        --m_d->currentPackage;
    if (m_d->selectedPackage == index) {
        m_d->selectedPackage = -1;
        m_d->selectedImage = -1;
    } else if (m_d->selectedPackage > index) {
        --m_d->selectedPackage;
    }
    delete m_d->packageStrip->takeChip(index);
    nameChipsFrom(index);
}

void IconGroupWidget::nameChipsFrom(int index)
{
    // Chips are named by their place, which those after an inserted or removed one change.
    for (int i = index; i < m_d->packageStrip->count(); ++i)
        m_d->packageStrip->chip(i)->setObjectName(QStringLiteral("package_%1").arg(i));
}

void IconGroupWidget::finishLoading()
{
    // Must be set before the pending selection is applied, or setCurrentSelected() would only
    // store it again.
    m_d->loaded = true;
    m_d->moreComing->setMessage(QString());
    m_d->moreComing->hide();
    if (m_d->packages.isEmpty()) {
        m_d->pages->setCurrentWidget(m_d->status);
        m_d->status->setMessage(tr("No covers available"));
    }
    if (m_d->hasPending) {
        m_d->hasPending = false;
        setCurrentSelected(m_d->pendingPackage, m_d->pendingImage);
    }
    // Emitted last, so that listeners already see the final packages and selection.
    emit packagesLoadedFinished();
}

void IconGroupWidget::showPackage(int index)
{
    if (index < 0 || index >= m_d->packages.size() || index == m_d->currentPackage)
        return;
    m_d->currentPackage = index;
    m_d->packageStrip->chip(index)->setChecked(true);
    m_d->packageStrip->scrollToChip(index);
    showPictures();
    m_d->scrollArea->verticalScrollBar()->setValue(0);
}

void IconGroupWidget::showPictures()
{
    const CoverPackage &package = m_d->packages.at(m_d->currentPackage);
    m_d->grid->setPictures(package.entries, cellAspect(package.entries));
    m_d->grid->relayout(m_d->scrollArea->viewport()->width());
    updateSelectionMarks();
}

void IconGroupWidget::dropPicture(const QString &path)
{
    // A picture that does not decode is taken out as soon as its cell shows it, as the loader
    // does with those it reads itself; each package's first picture is known to be good.
    for (int p = 0; p < m_d->packages.size(); ++p) {
        QVector<CoverEntry> &entries = m_d->packages[p].entries;
        const int index = pictureAt(entries, path);
        if (index < 0 || entries.size() == 1)
            continue;
        entries.remove(index);
        if (m_d->selectedPackage == p && m_d->selectedImage >= index)
            m_d->selectedImage = m_d->selectedImage == index ? -1 : m_d->selectedImage - 1;
        if (m_d->selectedImage < 0)
            m_d->selectedPackage = -1;
        if (p == m_d->currentPackage)
            showPictures();
    }
}

// Handles a click in the grid; the index refers to the package on display. The file is read anew,
// as the thumbnail is too small to deliver.
void IconGroupWidget::pickPicture(int index)
{
    const CoverPackage &package = m_d->packages.at(m_d->currentPackage);
    const CoverEntry &entry = package.entries.at(index);
    const QString path = entry.path;
    // The thumbnail was readable; the file may still have gone since, and then nothing changes.
    const QPixmap pixmap = ZibUtils::loadFromPath(path);
    if (pixmap.isNull())
        return;
    m_d->selectedPackage = m_d->currentPackage;
    m_d->selectedImage = index;
    updateSelectionMarks();
    // A downloaded picture is reported by its web source, a local one by its file.
    emit currentSelectedImageChanged(pixmap,
                                     entry.url.isEmpty() ? QUrl::fromLocalFile(path) : entry.url);
}

void IconGroupWidget::updateSelectionMarks()
{
    // The grid knows only the package on display, so a pick in another one is passed as -1.
    m_d->grid->setSelected(m_d->selectedPackage == m_d->currentPackage ? m_d->selectedImage : -1);
}
