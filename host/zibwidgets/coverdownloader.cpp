#include "coverdownloader.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace {

constexpr int kMaxTransfers = 4;
constexpr int kMaxRedirects = 5;
constexpr qint64 kMaxIndexBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;
// More than a grid can offer anyone, and what keeps a hostile index's cost on the GUI thread
// and in the cache bounded.
constexpr int kMaxPackages = 2000;
constexpr int kMaxPictures = 20000;
// Refusals logged one by one; the rest are counted in one line.
constexpr int kLoggedRefusals = 20;
// A transfer slower than this on average is given up once the stall timeout has passed too, so
// that a server sending a byte now and then cannot hold a slot forever.
constexpr qint64 kSlowestBytesPerSecond = 16 * 1024;
// Bumped whenever the files below change shape; a cache with another number is not read.
constexpr int kCacheFormat = 1;
const QString kIndexCacheName = QStringLiteral("index.json");
const QString kCompleteName = QStringLiteral(".complete.json");
// A picture's bytes stay in memory up to this, and are written by a worker once it is whole:
// creating a file per transfer on the GUI thread costs more than the transfer itself.
constexpr int kInMemoryBytes = 1024 * 1024;
// The packages one worker checks in a go: few jobs to start and few answers to take.
constexpr int kChecksPerJob = 16;
// The longest the GUI thread spends on the workers' answers before the event loop runs again.
constexpr int kSliceMs = 8;

// The index has a thread of its own, so that a new grid's index never waits behind the
// pictures another grid checks and decodes.
struct IndexPool : QThreadPool
{
    IndexPool() { setMaxThreadCount(1); }
};
Q_GLOBAL_STATIC(IndexPool, indexPool)

// The cores this process may run on, which may be fewer than the machine has.
int usableCores()
{
#ifdef Q_OS_LINUX
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, QThread::idealThreadCount());
}

struct WorkerPool : QThreadPool
{
    // A worker per core at most: more would only take turns with the GUI thread, which then
    // waits its share behind each of them.
    WorkerPool() { setMaxThreadCount(std::min(usableCores(), QThread::idealThreadCount())); }
};
Q_GLOBAL_STATIC(WorkerPool, workerPool)

// http and https are one family: a server may move between them, never to another scheme.
QString schemeFamily(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ? QStringLiteral("http") : scheme;
}

// A name used as one folder or file name inside the cache: nothing that climbs, nests, hides
// or is absolute.
bool isSafeName(const QString &name)
{
    // The leading dot covers "." and ".." as well as the names of the manifest and of running
    // downloads; the backslash counts because it separates folders on Windows.
    return !name.isEmpty() && name.size() <= 255 && !name.startsWith(QLatin1Char('.')) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0)) && !QDir::isAbsolutePath(name);
}

bool isInside(const QString &root, const QString &path)
{
    // The added slash makes whole folder names match: for the root /a/cache, /a/cache/x is inside,
    // /a/cache2/x and the root itself are not. cleanPath() resolves ".." first, which a bare
    // prefix test would let through.
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(root) + QLatin1Char('/'));
}

bool isSha256(const QByteArray &hex)
{
    // Takes digits of either case, but mismatch() compares with lower-case text, so parseIndex()
    // lowers the value before it is kept.
    return hex.size() == 64 &&
           std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(uchar(c)); });
}

// Empty when the file at @p path is the one the index lists, else what differs.
QString mismatch(const QString &path, const QByteArray &sha256, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    // The size costs no reading, so a cut-off file is told without hashing it.
    if (file.size() != size)
        return QStringLiteral("%1 bytes where the index says %2").arg(file.size()).arg(size);
    // Fed from the open file in pieces, so a large picture is never held in memory whole.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QStringLiteral("unreadable");
    if (hash.result().toHex() != sha256)
        return QStringLiteral("SHA-256 differs from the index");
    return QString();
}

// The size of the thumbnail of the picture at @p path, empty when it does not decode. The grid
// decodes thumbnails again as their cells come into sight, so none is kept here.
QSize shapeOf(const QString &path, const QSize &thumbnailSize)
{
    // An empty shape means "not there" to all callers, so a file with the right hash that does not
    // decode counts as missing too.
    return CoverPackageLoader::thumbnail(path, thumbnailSize).size();
}

// The newest other version of the package folder @p folder whose every picture is still whole.
CoverPackage completeVersion(const QString &folder, const QString &skipVersion, const QString &name,
                             const QSize &thumbnailSize, const std::atomic_bool &cancelled)
{
    // QDir::Time puts the newest first, so the first version that passes is the one wanted.
    const QFileInfoList versions =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
    for (const QFileInfo &version : versions) {
        if (version.fileName() == skipVersion || !isSafeName(version.fileName()))
            continue;
        QFile file(QDir(version.filePath()).filePath(kCompleteName));
        // A missing file has size 0 and passes the first test; it is the failed open that skips a
        // version without a manifest.
        if (file.size() > kMaxIndexBytes || !file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
        if (manifest.value(QStringLiteral("format")).toInt() != kCacheFormat)
            continue;
        CoverPackage package;
        package.name = name;
        package.folder = folder;
        bool whole = true;
        for (const QJsonValue &value : manifest.value(QStringLiteral("images")).toArray()) {
            // Each picture is hashed and decoded, so the flag is read before each one to end soon
            // after the downloader is gone.
            if (cancelled)
                return {};
            const QJsonObject image = value.toObject();
            const QString fileName = image.value(QStringLiteral("file")).toString();
            const QString path = QDir(version.filePath()).filePath(fileName);
            // The name comes from a file on disk, so it is checked before the path is opened. Then
            // size, hash and decoding must all hold; one failure rules out the whole version.
            const QSize shape =
                isSafeName(fileName) &&
                        mismatch(path, image.value(QStringLiteral("sha256")).toString().toLatin1(),
                                 qint64(image.value(QStringLiteral("size")).toDouble()))
                            .isEmpty()
                    ? shapeOf(path, thumbnailSize)
                    : QSize();
            if (shape.isEmpty()) {
                whole = false;
                break;
            }
            package.entries.append(
                {path, QImage(), QUrl(image.value(QStringLiteral("url")).toString()), shape});
        }
        // A manifest with no images leaves whole true, hence the second test.
        if (whole && !package.entries.isEmpty())
            return package;
    }
    return {};
}

// Outcome of store(): either a shape and no error, or an error and an empty shape.
struct Stored
{
    QSize shape;
    QString error;
};

// Moves the downloaded @p temp to @p path once it is what the index lists.
Stored store(const QString &temp, const QString &path, const QByteArray &sha256, qint64 size,
             const QSize &thumbnailSize)
{
    Stored result;
    // Verified under its temporary name, so a download that differs from the index never replaces
    // a file in the cache.
    result.error = mismatch(temp, sha256, size);
    if (!result.error.isEmpty()) {
        QFile::remove(temp);
        return result;
    }
    // QFile::rename() does not overwrite, so a file already at the path has to go first.
    QFile::remove(path);
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        result.error = QStringLiteral("cannot be stored in the cache");
        return result;
    }
    result.shape = shapeOf(path, thumbnailSize);
    // The hash proves only that these are the bytes the index promised, not that they decode.
    if (result.shape.isEmpty()) {
        QFile::remove(path);
        result.error = QStringLiteral("not a picture");
    }
    return result;
}

// A new, open file for the download of the picture at @p path, beside where it goes; null when
// the cache cannot take one.
std::unique_ptr<QTemporaryFile> openDownload(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    auto file = std::make_unique<QTemporaryFile>(
        QDir(folder).filePath(QStringLiteral(".download-XXXXXX")));
    if (!QDir().mkpath(folder) || !file->open())
        return nullptr;
    return file;
}

// Stores @p bytes, downloaded, at @p path once they are what the index lists.
Stored storeBytes(const QByteArray &bytes, const QString &path, const QByteArray &sha256,
                  qint64 size, const QSize &thumbnailSize)
{
    const std::unique_ptr<QTemporaryFile> temp = openDownload(path);
    if (!temp) {
        Stored result;
        result.error = QStringLiteral("the cache is not writable");
        return result;
    }
    if (temp->write(bytes) != bytes.size() || !temp->flush()) {
        Stored result;
        result.error = QStringLiteral("the cache is full");
        return result;
    }
    temp->setAutoRemove(false);
    temp->close();
    return store(temp->fileName(), path, sha256, size, thumbnailSize);
}

// Removes every folder in @p folder but those named in @p keep.
void removeFoldersBut(const QString &folder, const QSet<QString> &keep)
{
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!keep.contains(name))
            QDir(QDir(folder).filePath(name)).removeRecursively();
    }
}

// Marks @p version of the package folder @p folder complete with @p manifest, and lets the
// other versions go. A manifest already as it should be is left alone: every load of a cached
// library would rewrite them all.
void storeManifest(const QString &folder, const QString &version, const QByteArray &manifest)
{
    const QString path = QDir(folder).filePath(version + QLatin1Char('/') + kCompleteName);
    QFile current(path);
    if (current.size() != manifest.size() || !current.open(QIODevice::ReadOnly) ||
        current.readAll() != manifest) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(manifest);
            file.commit();
        }
    }
    removeFoldersBut(folder, {version});
}

// The name of the version folder @p package was read from; empty for none.
QString versionOf(const CoverPackage &package)
{
    return package.entries.isEmpty()
               ? QString()
               : QFileInfo(QFileInfo(package.entries.first().path).absolutePath()).fileName();
}

} // namespace

// Runs @p job on @p pool and hands its result to @p done on this thread; nothing of it comes
// back once this object is gone. @p done should only deliver() what takes time.
template<typename T, typename Job, typename Done>
void CoverDownloader::runInWorker(Job job, Done done, QThreadPool *pool)
{
    auto *watcher = new QFutureWatcher<T>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(pool, job));
}

void CoverDownloader::deliver(std::function<void()> result)
{
    if (m_results.empty())
        QTimer::singleShot(0, this, &CoverDownloader::takeResults);
    m_results.push_back(std::move(result));
}

void CoverDownloader::takeResults()
{
    // Thousands of checks and pictures may come back in one turn for a big index: they are
    // taken a slice at a time, and the event loop runs between the slices.
    QElapsedTimer slice;
    slice.start();
    while (!m_results.empty() && !slice.hasExpired(kSliceMs)) {
        const std::function<void()> result = std::move(m_results.front());
        m_results.pop_front();
        result();
    }
    if (!m_results.empty())
        QTimer::singleShot(0, this, &CoverDownloader::takeResults);
}

// The cache folder is made absolute and clean once, so a later change of working directory does
// not move it. A timeout of 0 or less becomes 1 ms. The cancel flag is shared on the heap because
// a worker can outlive this object.
CoverDownloader::CoverDownloader(const QUrl &indexUrl, const QString &cacheFolder,
                                 const QSize &thumbnailSize, int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_indexUrl(indexUrl)
    , m_cacheFolder(QDir::cleanPath(QDir(cacheFolder).absolutePath()))
    , m_thumbnailSize(thumbnailSize)
    , m_timeout(std::max(1, timeoutMs))
    , m_network(new QNetworkAccessManager(this))
    , m_cancelled(QSharedPointer<std::atomic_bool>::create(false))
{}

CoverDownloader::~CoverDownloader()
{
    // Running cache checks hold their own share of the flag and stop hashing at the next picture.
    m_cancelled->store(true);
    // Aborting emits finished at once; nothing of this object may run from it any more.
    const QList<QNetworkReply *> replies = m_transfers.keys();
    for (QNetworkReply *reply : replies) {
        reply->disconnect(this);
        reply->abort();
        // The table holds plain pointers, so the file is deleted by hand; its auto-remove is still
        // on and takes the partial download off the disk. The index transfer has no file, and
        // deleting null does nothing.
        delete m_transfers.value(reply).file;
    }
}

void CoverDownloader::start()
{
    const QString family = schemeFamily(m_indexUrl);
    if (!m_indexUrl.isValid() ||
        (family != QLatin1String("http") && family != QLatin1String("file"))) {
        qWarning().noquote() << "Cover library: no index at" << m_indexUrl.toString()
                             << "(only http, https and file addresses)";
        m_finished = true;
        // Emitted from the event loop rather than from within start(), so a caller that connects
        // right after start() still hears it.
        QTimer::singleShot(0, this, &CoverDownloader::finished);
        return;
    }
    // The count of the index transfer itself, given back at the end of onReplyFinished().
    m_jobs = 1;
    fetchIndex();
}

CoverPackage CoverDownloader::package(int position) const
{
    const Package &package = m_packages.at(position);
    if (!package.complete && !package.previous.entries.isEmpty())
        return package.previous;
    CoverPackage ready;
    ready.name = package.name;
    ready.folder = QDir(m_cacheFolder).filePath(package.id);
    for (const Picture &picture : package.pictures) {
        if (!picture.shape.isEmpty())
            ready.entries.append({picture.path, QImage(), picture.url, picture.shape});
    }
    return ready;
}

bool CoverDownloader::isFinished() const
{
    return m_finished;
}

QThreadPool *CoverDownloader::workers()
{
    return workerPool();
}

void CoverDownloader::fetchIndex()
{
    // Package and file keep their defaults: without a file onReadyRead() gathers the bytes in
    // memory, and the negative package tells onReplyFinished() that this is the index.
    Transfer transfer;
    transfer.limit = kMaxIndexBytes;
    get(m_indexUrl, transfer);
}

CoverDownloader::IndexRead CoverDownloader::readIndex(const QByteArray &bytes,
                                                      const QString &error, const QUrl &url,
                                                      const QString &cacheFolder)
{
    IndexRead read;
    QString why = error;
    if (why.isEmpty()) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        if (document.isObject() && document.object().value(QStringLiteral("packages")).isArray()) {
            read.packages = parseIndex(document.object(), url, cacheFolder);
            read.online = true;
            read.cacheFile = QJsonDocument(QJsonObject{{QStringLiteral("format"), kCacheFormat},
                                                       {QStringLiteral("url"), url.toString()},
                                                       {QStringLiteral("index"), document.object()}})
                                 .toJson(QJsonDocument::Compact);
            return read;
        }
        why = QStringLiteral("not an index");
    }

    qWarning().noquote() << "Cover library: index" << url.toString() << why
                         << "- using the cached packages";
    QFile cache(QDir(cacheFolder).filePath(kIndexCacheName));
    if (cache.size() <= kMaxIndexBytes * 2 && cache.open(QIODevice::ReadOnly)) {
        const QJsonObject wrapped = QJsonDocument::fromJson(cache.readAll()).object();
        // Written by another build, or for another index: not ours to trust.
        if (wrapped.value(QStringLiteral("format")).toInt() == kCacheFormat &&
            wrapped.value(QStringLiteral("url")).toString() == url.toString())
            read.packages =
                parseIndex(wrapped.value(QStringLiteral("index")).toObject(), url, cacheFolder);
    }
    return read;
}

QVector<CoverDownloader::Package> CoverDownloader::parseIndex(const QJsonObject &index,
                                                              const QUrl &base,
                                                              const QString &cacheFolder)
{
    int refusals = 0;
    const auto refuse = [&refusals](const QString &what, const QString &why) {
        if (++refusals <= kLoggedRefusals)
            qWarning().noquote() << "Cover library: refused" << what << "-" << why;
    };
    QVector<Package> packages;
    QSet<QString> ids;
    int pictures = 0; // taken, in all packages
    int packagesOver = 0;
    int picturesOver = 0;
    for (const QJsonValue &packageValue : index.value(QStringLiteral("packages")).toArray()) {
        const QJsonObject object = packageValue.toObject();
        if (packages.size() == kMaxPackages || pictures == kMaxPictures) {
            ++packagesOver;
            picturesOver += object.value(QStringLiteral("images")).toArray().size();
            continue;
        }
        Package package;
        package.id = object.value(QStringLiteral("id")).toString();
        const QJsonValue version = object.value(QStringLiteral("version"));
        package.version =
            version.isDouble() ? QString::number(version.toDouble()) : version.toString();
        package.name = object.value(QStringLiteral("name")).toString().trimmed();
        if (package.name.isEmpty())
            package.name = package.id;
        const QString what =
            QStringLiteral("package '%1' version '%2'").arg(package.id, package.version);
        if (!isSafeName(package.id) || !isSafeName(package.version)) {
            refuse(what, QStringLiteral("its id or version cannot name a cache folder"));
            continue;
        }
        if (ids.contains(package.id)) {
            refuse(what, QStringLiteral("its id repeats another package's"));
            continue;
        }
        ids.insert(package.id);
        const QString folder =
            QDir(cacheFolder).filePath(package.id + QLatin1Char('/') + package.version);
        QSet<QString> files;
        for (const QJsonValue &imageValue : object.value(QStringLiteral("images")).toArray()) {
            if (pictures == kMaxPictures) {
                ++picturesOver;
                continue;
            }
            const QJsonObject image = imageValue.toObject();
            Picture picture;
            picture.url = base.resolved(QUrl(image.value(QStringLiteral("url")).toString()));
            picture.sha256 = image.value(QStringLiteral("sha256")).toString().toLower().toLatin1();
            const double size = image.value(QStringLiteral("size")).toDouble(-1);
            picture.size = qint64(size);
            const QString fileName = picture.url.fileName();
            const QString what = picture.url.toString();
            QString why;
            if (!picture.url.isValid() || schemeFamily(picture.url) != schemeFamily(base))
                why = QStringLiteral("its scheme differs from the index's");
            else if (!isSafeName(fileName) || !CoverPackageLoader::pictureSuffixes().contains(
                                                  QFileInfo(fileName).suffix().toLower()))
                why = QStringLiteral("its file name cannot name a picture in the cache");
            else if (files.contains(fileName))
                why = QStringLiteral("its file name repeats one of the package");
            else if (!isSha256(picture.sha256))
                why = QStringLiteral("no SHA-256");
            else if (size != double(picture.size) || picture.size <= 0)
                why = QStringLiteral("no size");
            else if (picture.size > kMaxPictureBytes)
                why = QStringLiteral("over 32 MB");
            picture.path = QDir(folder).filePath(fileName);
            if (why.isEmpty() && !isInside(cacheFolder, picture.path))
                why = QStringLiteral("it would be stored outside the cache");
            if (!why.isEmpty()) {
                refuse(what, why);
                continue;
            }
            files.insert(fileName);
            package.pictures.append(picture);
            ++pictures;
        }
        packages.append(package);
    }
    if (refusals > kLoggedRefusals)
        qWarning().noquote() << "Cover library: refused" << refusals - kLoggedRefusals
                             << "more entries of the index";
    if (packagesOver > 0 || picturesOver > 0)
        qWarning().noquote() << "Cover library: the index lists more than" << kMaxPackages
                             << "packages or" << kMaxPictures << "pictures; refused the other"
                             << packagesOver << "packages and" << picturesOver << "pictures";
    return packages;
}

void CoverDownloader::usePackages(const IndexRead &read)
{
    m_packages = read.packages;
    m_online = read.online;
    for (int first = 0; first < m_packages.size(); first += kChecksPerJob)
        checkCache(first, std::min<int>(kChecksPerJob, m_packages.size() - first));
    if (!m_online)
        return;
    // Packages the index no longer lists leave the cache; without an index nothing is known to
    // be gone.
    QSet<QString> listed;
    for (const Package &package : qAsConst(m_packages))
        listed.insert(package.id);
    ++m_jobs;
    runInWorker<bool>(
        [folder = m_cacheFolder, listed, bytes = read.cacheFile] {
            removeFoldersBut(folder, listed);
            QDir().mkpath(folder);
            QSaveFile cache(QDir(folder).filePath(kIndexCacheName));
            if (cache.open(QIODevice::WriteOnly)) {
                cache.write(bytes);
                cache.commit();
            }
            return true;
        },
        [this](bool) { jobEnded(); }, indexPool());
}

QByteArray CoverDownloader::manifestOf(const Package &package)
{
    QJsonArray images;
    for (const Picture &picture : package.pictures) {
        images.append(QJsonObject{{QStringLiteral("url"), picture.url.toString()},
                                  {QStringLiteral("file"), QFileInfo(picture.path).fileName()},
                                  {QStringLiteral("sha256"), QString::fromLatin1(picture.sha256)},
                                  {QStringLiteral("size"), double(picture.size)}});
    }
    return QJsonDocument(
               QJsonObject{{QStringLiteral("format"), kCacheFormat}, {QStringLiteral("images"), images}})
        .toJson(QJsonDocument::Compact);
}

CoverDownloader::CacheCheck CoverDownloader::checkPackage(const Package &package,
                                                          const QString &folder,
                                                          const QSize &thumbnailSize,
                                                          const std::atomic_bool &cancelled)
{
    CacheCheck check;
    bool whole = true;
    for (const Picture &picture : package.pictures) {
        QSize shape;
        if (!cancelled && QFileInfo::exists(picture.path)) {
            if (mismatch(picture.path, picture.sha256, picture.size).isEmpty())
                shape = shapeOf(picture.path, thumbnailSize);
            else
                QFile::remove(picture.path); // damaged since: fetched anew
        }
        whole = whole && !shape.isEmpty();
        check.shapes.append(shape);
    }
    if (cancelled)
        return check;
    if (whole && !package.pictures.isEmpty()) {
        storeManifest(folder, package.version, manifestOf(package));
        return check;
    }
    if (!whole)
        check.previous =
            completeVersion(folder, package.version, package.name, thumbnailSize, cancelled);
    // Only the listed version and the one shown until it is whole stay.
    if (!cancelled)
        removeFoldersBut(folder, {package.version, versionOf(check.previous)});
    return check;
}

void CoverDownloader::checkCache(int first, int count)
{
    m_jobs += count;
    runInWorker<QVector<CacheCheck>>(
        [packages = m_packages.mid(first, count), cache = m_cacheFolder, size = m_thumbnailSize,
         cancelled = m_cancelled] {
            QVector<CacheCheck> checks;
            for (const Package &package : packages)
                checks.append(checkPackage(package, QDir(cache).filePath(package.id), size,
                                           *cancelled));
            return checks;
        },
        [this, first](const QVector<CacheCheck> &checks) {
            for (int i = 0; i < checks.size(); ++i)
                deliver([this, index = first + i, check = checks.at(i)] {
                    onCacheChecked(index, check);
                });
        });
}

void CoverDownloader::onCacheChecked(int index, const CacheCheck &check)
{
    Package &package = m_packages[index];
    package.previous = check.previous;
    for (int i = 0; i < package.pictures.size(); ++i) {
        package.pictures[i].shape = check.shapes.value(i);
        if (!check.shapes.value(i).isEmpty())
            continue;
        if (m_online)
            m_queue.append({index, i});
        else
            package.pictures[i].failed = true;
    }
    becameWhole(index); // the check has kept the cache as a whole package needs it
    changed(index);
    startTransfers();
    jobEnded();
}

void CoverDownloader::startTransfers()
{
    while (!m_queue.isEmpty() && m_transfers.size() < kMaxTransfers) {
        const QPair<int, int> next = m_queue.takeFirst();
        const Picture &picture = m_packages.at(next.first).pictures.at(next.second);
        Transfer transfer;
        transfer.package = next.first;
        transfer.picture = next.second;
        transfer.limit = picture.size;
        ++m_jobs;
        get(picture.url, transfer);
    }
}

bool CoverDownloader::spill(Transfer &transfer)
{
    std::unique_ptr<QTemporaryFile> file =
        openDownload(m_packages.at(transfer.package).pictures.at(transfer.picture).path);
    if (!file || file->write(transfer.body) != transfer.body.size())
        return false;
    transfer.file = file.release();
    transfer.body.clear();
    return true;
}

QNetworkReply *CoverDownloader::get(const QUrl &url, Transfer transfer)
{
    QNetworkRequest request(url);
    // Refuses https to http on its own; the scheme family is checked on each redirect below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // Asking for the body as it is also keeps the network stack from inflating a compressed
    // one in memory before a byte of it could be counted.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = m_network->get(request);
    m_transfers.insert(reply, transfer);

    // Progress restarts the stall timer, so a steady trickle would never end without this.
    const qint64 deadline = m_timeout + transfer.limit * 1000 / kSlowestBytesPerSecond;
    QTimer::singleShot(int(std::min<qint64>(deadline, std::numeric_limits<int>::max())), reply,
                       [this, reply, deadline] {
                           if (!m_transfers.contains(reply))
                               return;
                           m_transfers[reply].refusal =
                               QStringLiteral("not whole after %1 ms").arg(deadline);
                           reply->abort();
                       });

    auto *stall = new QTimer(reply);
    stall->setSingleShot(true);
    connect(stall, &QTimer::timeout, this, [this, reply] {
        if (!m_transfers.contains(reply))
            return;
        m_transfers[reply].refusal = QStringLiteral("no byte for %1 ms").arg(m_timeout);
        reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, stall,
            [this, stall] { stall->start(m_timeout); });
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl &target) {
        if (m_transfers.contains(reply) && schemeFamily(target) != schemeFamily(m_indexUrl)) {
            m_transfers[reply].refusal = QStringLiteral("redirected to another scheme");
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { onHeaders(reply); });
    connect(reply, &QIODevice::readyRead, this, [this, reply] { onReadyRead(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
    stall->start(m_timeout);
    return reply;
}

void CoverDownloader::onHeaders(QNetworkReply *reply)
{
    // Redirects and errors are judged elsewhere; only the body that would be kept counts.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!m_transfers.contains(reply) || status < 200 || status > 299)
        return;
    Transfer &transfer = m_transfers[reply];
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!encoding.isEmpty() && encoding != "identity") {
        transfer.refusal =
            QStringLiteral("sent encoded as '%1'").arg(QString::fromLatin1(encoding.left(32)));
    } else if (length.isValid() && transfer.package >= 0 &&
               length.toLongLong() != transfer.limit) {
        transfer.refusal = QStringLiteral("%1 bytes where the index says %2")
                               .arg(length.toLongLong())
                               .arg(transfer.limit);
    } else if (length.isValid() && length.toLongLong() > transfer.limit) {
        transfer.refusal = QStringLiteral("over 4 MB");
    } else {
        return;
    }
    reply->abort(); // before a byte of the body is read
}

void CoverDownloader::onReadyRead(QNetworkReply *reply)
{
    Transfer &transfer = m_transfers[reply];
    const QByteArray bytes = reply->readAll();
    const qint64 received =
        (transfer.file ? transfer.file->size() : transfer.body.size()) + bytes.size();
    if (received > transfer.limit) {
        transfer.refusal = transfer.package >= 0 ? QStringLiteral("larger than the index says")
                                                 : QStringLiteral("over 4 MB");
        reply->abort(); // finishes the transfer at once
        return;
    }
    if (transfer.file) {
        if (transfer.file->write(bytes) != bytes.size()) {
            transfer.refusal = QStringLiteral("the cache is full");
            reply->abort();
        }
        return;
    }
    transfer.body.append(bytes);
    if (transfer.package >= 0 && transfer.body.size() > kInMemoryBytes && !spill(transfer)) {
        transfer.refusal = QStringLiteral("the cache is not writable");
        reply->abort();
    }
}

void CoverDownloader::onReplyFinished(QNetworkReply *reply)
{
    if (!m_transfers.contains(reply))
        return;
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() > 0)
        onReadyRead(reply);
    if (!m_transfers.contains(reply))
        return; // onReadyRead gave it up, which came back here
    const Transfer transfer = m_transfers.take(reply);
    reply->deleteLater();
    QString error = transfer.refusal;
    if (error.isEmpty() && reply->error() != QNetworkReply::NoError)
        error = reply->errorString();

    if (transfer.package < 0) {
        // Parsing a big index, and writing it to the cache, take long: a worker does them.
        runInWorker<IndexRead>(
            [bytes = transfer.body, error, url = m_indexUrl, cache = m_cacheFolder] {
                return readIndex(bytes, error, url, cache);
            },
            [this](const IndexRead &read) {
                usePackages(read);
                jobEnded();
            },
            indexPool());
        return;
    }
    if (!error.isEmpty()) {
        delete transfer.file;
        dropPicture(transfer.package, transfer.picture, error);
    } else {
        QString temp;
        if (transfer.file) {
            transfer.file->setAutoRemove(false);
            transfer.file->close();
            temp = transfer.file->fileName();
            delete transfer.file;
        }
        const Picture &picture = m_packages.at(transfer.package).pictures.at(transfer.picture);
        ++m_jobs;
        runInWorker<Stored>(
            [temp, bytes = transfer.body, path = picture.path, sha = picture.sha256,
             size = picture.size, thumbnailSize = m_thumbnailSize] {
                return temp.isEmpty() ? storeBytes(bytes, path, sha, size, thumbnailSize)
                                      : store(temp, path, sha, size, thumbnailSize);
            },
            [this, transfer](const Stored &stored) {
                deliver([this, transfer, stored] {
                    onPictureStored(transfer.package, transfer.picture, stored.shape,
                                    stored.error);
                });
            });
    }
    startTransfers();
    jobEnded();
}

void CoverDownloader::onPictureStored(int package, int picture, const QSize &shape,
                                      const QString &error)
{
    if (error.isEmpty()) {
        m_packages[package].pictures[picture].shape = shape;
        if (becameWhole(package)) {
            ++m_jobs;
            runInWorker<bool>(
                [folder = QDir(m_cacheFolder).filePath(m_packages.at(package).id),
                 version = m_packages.at(package).version,
                 manifest = manifestOf(m_packages.at(package))] {
                    // The new version is whole, so the older ones have had their day.
                    storeManifest(folder, version, manifest);
                    return true;
                },
                [this](bool) { jobEnded(); });
        }
        changed(package);
    } else {
        dropPicture(package, picture, error);
    }
    jobEnded();
}

void CoverDownloader::dropPicture(int package, int picture, const QString &why)
{
    // The shape stays empty, so the package cannot complete in this run and goes on showing its
    // older version or the pictures it has. Nothing queues the picture again.
    m_packages[package].pictures[picture].failed = true;
    qWarning().noquote() << "Cover library: dropped"
                         << m_packages.at(package).pictures.at(picture).url.toString() << "-"
                         << why;
}

bool CoverDownloader::becameWhole(int index)
{
    Package &package = m_packages[index];
    if (package.complete || package.pictures.isEmpty() ||
        std::any_of(package.pictures.begin(), package.pictures.end(),
                    [](const Picture &picture) { return picture.shape.isEmpty(); }))
        return false;
    package.complete = true;
    package.previous = CoverPackage();
    return true;
}

void CoverDownloader::changed(int package)
{
    // Checks and pictures come back one by one, thousands in a turn for a big index: the grid
    // hears of them together, so that what it does for each turn stays small.
    if (m_changed.isEmpty())
        QTimer::singleShot(0, this, &CoverDownloader::announceChanges);
    m_changed.append(package);
}

void CoverDownloader::announceChanges()
{
    if (m_changed.isEmpty())
        return;
    QVector<int> positions;
    positions.swap(m_changed);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    // A position of a list that has been replaced since stands for nothing any more.
    while (!positions.isEmpty() && positions.last() >= m_packages.size())
        positions.removeLast();
    if (!positions.isEmpty())
        emit packagesChanged(positions);
}

void CoverDownloader::jobEnded()
{
    if (--m_jobs > 0 || m_finished)
        return;
    m_finished = true;
    announceChanges();
    emit finished();
}
