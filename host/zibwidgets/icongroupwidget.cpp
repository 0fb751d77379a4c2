#include "icongroupwidget.h"

#include "coverdownloader.h"
#include "covergrid.h"
#include "coverpackageloader.h"
#include "coverthumbnail.h"
#include "gridscrollarea.h"
#include "packagechip.h"
#include "packagestrip.h"
#include "statusview.h"

#include <globalstyle.h>
#include <zibutils.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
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

constexpr int kDefaultTransferTimeout = 15000;

QString g_packageDirectory;
QUrl g_packageIndexUrl;
int g_transferTimeout = kDefaultTransferTimeout;

QString installedCovers()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/avatarkit/covers"));
}

bool holdsPackages(const QString &directory)
{
    return !QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

} // namespace

struct IconGroupWidget::Private
{
    QVector<CoverPackage> packages;
    QFutureWatcher<QVector<CoverPackage>> watcher;
    CoverDownloader *downloader = nullptr;
    // Shared with the worker, which outlives the widget when the widget goes first.
    QSharedPointer<std::atomic_bool> cancelled = QSharedPointer<std::atomic_bool>::create(false);
    bool loaded = false;
    int currentPackage = -1;
    int selectedPackage = -1;
    int selectedImage = -1;
    int pendingPackage = -1;
    int pendingImage = -1;
    bool hasPending = false;

    PackageStrip *packageStrip = nullptr;
    QVector<PackageChip *> chips;
    QStackedWidget *pages = nullptr;
    StatusView *status = nullptr;
    StatusView *moreComing = nullptr; // below a grid whose packages are still downloading
    CoverGrid *grid = nullptr;
    GridScrollArea *scrollArea = nullptr;
    QVector<CoverThumbnail *> thumbnails;
};

IconGroupWidget::IconGroupWidget(QWidget *parent)
    : QWidget(parent)
    , m_d(new Private)
{
    m_d->packageStrip = new PackageStrip;
    m_d->packageStrip->hide();

    m_d->status = new StatusView;
    m_d->grid = new CoverGrid;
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

    // Decode thumbnails at the densest screen's pixel size; QImage only off the GUI thread.
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int side = int(std::ceil(kThumbnailDecodeSide * ratio));

    if (!g_packageIndexUrl.isEmpty()) {
        const QString cache = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                                  .filePath(QStringLiteral("covers"));
        m_d->downloader = new CoverDownloader(g_packageIndexUrl, cache, QSize(side, side),
                                              g_transferTimeout, this);
        connect(m_d->downloader, &CoverDownloader::packagesChanged, this,
                [this] { setPackages(m_d->downloader->packages()); });
        connect(m_d->downloader, &CoverDownloader::finished, this, [this] {
            setPackages(m_d->downloader->packages());
            finishLoading();
        });
        m_d->downloader->start();
        return;
    }

    connect(&m_d->watcher, &QFutureWatcher<QVector<CoverPackage>>::finished, this, [this] {
        setPackages(m_d->watcher.result());
        finishLoading();
    });
    m_d->watcher.setFuture(QtConcurrent::run(
        [directory = packageDirectory(), size = QSize(side, side), cancelled = m_d->cancelled] {
            return CoverPackageLoader::load(directory, size, *cancelled);
        }));
}

IconGroupWidget::~IconGroupWidget()
{
    // The worker may still run; it stops at its next picture and its result is dropped with
    // the watcher, which is gone before any finished signal could reach this object.
    m_d->cancelled->store(true);
    m_d->watcher.disconnect(this);
    if (m_d->downloader)
        m_d->downloader->disconnect(this);
    // The children outlive m_d by a little while the base class deletes them.
    for (PackageChip *chip : qAsConst(m_d->chips))
        chip->disconnect(this);
}

void IconGroupWidget::setPackageDirectory(const QString &path)
{
    g_packageDirectory = path;
}

QString IconGroupWidget::packageDirectory()
{
    if (!g_packageDirectory.isEmpty())
        return g_packageDirectory;
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString userCovers = QDir(appData).filePath(QStringLiteral("covers"));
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

void IconGroupWidget::setTransferTimeout(int milliseconds)
{
    g_transferTimeout = milliseconds > 0 ? milliseconds : kDefaultTransferTimeout;
}

QSize IconGroupWidget::sizeHint() const
{
    return QSize(290, 320);
}

bool IconGroupWidget::isEmpty() const
{
    return m_d->loaded && m_d->packages.isEmpty();
}

bool IconGroupWidget::isLoaded() const
{
    return m_d->loaded;
}

QString IconGroupWidget::getCurrentName() const
{
    if (m_d->currentPackage < 0 || m_d->currentPackage >= m_d->packages.size())
        return QString();
    return m_d->packages.at(m_d->currentPackage).name;
}

void IconGroupWidget::getCurrentSelected(int &packageIndex, int &imageIndex) const
{
    packageIndex = m_d->currentPackage;
    imageIndex = m_d->selectedPackage == m_d->currentPackage && m_d->currentPackage >= 0
                     ? m_d->selectedImage
                     : -1;
}

void IconGroupWidget::setCurrentSelected(int packageIndex, int imageIndex)
{
    if (!m_d->loaded) {
        // Applied once the packages are there.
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

void IconGroupWidget::setPackages(const QVector<CoverPackage> &packages)
{
    // Downloads change the packages while the user looks at them: the current package and the
    // pick follow their folder and file, and nothing is rebuilt that stays the same.
    const auto folderOf = [this](int index) {
        return index >= 0 && index < m_d->packages.size() ? m_d->packages.at(index).folder
                                                          : QString();
    };
    const auto pathsOf = [](const CoverPackage &package) {
        QStringList paths;
        for (const CoverEntry &entry : package.entries)
            paths.append(entry.path);
        return paths;
    };
    const QString currentFolder = folderOf(m_d->currentPackage);
    const QStringList currentPaths =
        currentFolder.isEmpty() ? QStringList() : pathsOf(m_d->packages.at(m_d->currentPackage));
    const QString selectedFolder = folderOf(m_d->selectedPackage);
    const QString selectedPath =
        selectedFolder.isEmpty() || m_d->selectedImage < 0
            ? QString()
            : m_d->packages.at(m_d->selectedPackage).entries.value(m_d->selectedImage).path;
    QStringList oldNames;
    for (const CoverPackage &package : qAsConst(m_d->packages))
        oldNames.append(package.name + QLatin1Char('\n') + package.folder);

    m_d->packages = packages;
    QStringList names;
    int current = packages.isEmpty() ? -1 : 0;
    m_d->selectedPackage = -1;
    m_d->selectedImage = -1;
    for (int i = 0; i < packages.size(); ++i) {
        names.append(packages.at(i).name + QLatin1Char('\n') + packages.at(i).folder);
        if (packages.at(i).folder == currentFolder)
            current = i;
        if (packages.at(i).folder == selectedFolder) {
            const QStringList paths = pathsOf(packages.at(i));
            if (paths.contains(selectedPath)) {
                m_d->selectedPackage = i;
                m_d->selectedImage = paths.indexOf(selectedPath);
            }
        }
    }

    if (names != oldNames) {
        qDeleteAll(m_d->chips);
        m_d->chips.clear();
        for (int i = 0; i < packages.size(); ++i) {
            auto *chip = new PackageChip(packages.at(i).name, m_d->packageStrip);
            chip->setObjectName(QStringLiteral("package_%1").arg(i));
            connect(chip, &QAbstractButton::clicked, this, [this, i] { showPackage(i); });
            m_d->chips.append(chip);
        }
        m_d->packageStrip->setChips(m_d->chips);
        m_d->packageStrip->setVisible(packages.size() > 1);
    }
    if (packages.isEmpty()) {
        m_d->currentPackage = -1;
        qDeleteAll(m_d->thumbnails);
        m_d->thumbnails.clear();
        return;
    }
    m_d->pages->setCurrentWidget(m_d->scrollArea);
    if (!m_d->loaded && m_d->moreComing->isHidden()) {
        m_d->moreComing->setBusy(tr("Loading more covers…"));
        m_d->moreComing->show();
    }
    if (current != m_d->currentPackage || pathsOf(packages.at(current)) != currentPaths) {
        m_d->currentPackage = -1;
        showPackage(current);
    } else {
        m_d->chips.at(current)->setChecked(true);
        updateSelectionMarks();
    }
}

void IconGroupWidget::finishLoading()
{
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
    emit packagesLoadedFinished();
}

void IconGroupWidget::showPackage(int index)
{
    if (index < 0 || index >= m_d->packages.size() || index == m_d->currentPackage)
        return;
    m_d->currentPackage = index;
    m_d->chips.at(index)->setChecked(true);

    qDeleteAll(m_d->thumbnails);
    m_d->thumbnails.clear();
    const CoverPackage &package = m_d->packages.at(index);
    for (int i = 0; i < package.entries.size(); ++i) {
        auto *thumbnail = new CoverThumbnail(package.entries.at(i).thumbnail, m_d->grid);
        thumbnail->setObjectName(QStringLiteral("cover_%1").arg(i));
        thumbnail->setToolTip(QFileInfo(package.entries.at(i).path).completeBaseName());
        connect(thumbnail, &QAbstractButton::clicked, this, [this, i] { pickPicture(i); });
        thumbnail->show();
        m_d->thumbnails.append(thumbnail);
    }
    const QSize first = package.entries.first().thumbnail.size();
    const double aspect =
        std::clamp(double(first.width()) / std::max(1, first.height()), 1.0, kWidestCell);
    m_d->grid->setCells(m_d->thumbnails, aspect);
    m_d->grid->relayout(m_d->scrollArea->viewport()->width());
    m_d->scrollArea->verticalScrollBar()->setValue(0);
    updateSelectionMarks();
}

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
    emit currentSelectedImageChanged(pixmap,
                                     entry.url.isEmpty() ? QUrl::fromLocalFile(path) : entry.url);
}

void IconGroupWidget::updateSelectionMarks()
{
    for (int i = 0; i < m_d->thumbnails.size(); ++i) {
        m_d->thumbnails[i]->setSelected(m_d->selectedPackage == m_d->currentPackage &&
                                        m_d->selectedImage == i);
    }
}
