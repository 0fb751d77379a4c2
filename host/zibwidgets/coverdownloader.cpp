#include "coverdownloader.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cctype>
#include <limits>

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
    return !name.isEmpty() && name.size() <= 255 && !name.startsWith(QLatin1Char('.')) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0)) && !QDir::isAbsolutePath(name);
}

bool isInside(const QString &root, const QString &path)
{
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(root) + QLatin1Char('/'));
}

bool isSha256(const QByteArray &hex)
{
    return hex.size() == 64 &&
           std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(uchar(c)); });
}

// Empty when the file at @p path is the one the index lists, else what differs.
QString mismatch(const QString &path, const QByteArray &sha256, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    if (file.size() != size)
        return QStringLiteral("%1 bytes where the index says %2").arg(file.size()).arg(size);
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
    return CoverPackageLoader::thumbnail(path, thumbnailSize).size();
}

struct CacheCheck
{
    QVector<QSize> shapes; // empty where the cache lacks the picture
    CoverPackage previous;
};

// The newest other version of the package folder @p folder whose every picture is still whole.
CoverPackage completeVersion(const QString &folder, const QString &skipVersion, const QString &name,
                             const QSize &thumbnailSize, const std::atomic_bool &cancelled)
{
    const QFileInfoList versions =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
    for (const QFileInfo &version : versions) {
        if (version.fileName() == skipVersion || !isSafeName(version.fileName()))
            continue;
        QFile file(QDir(version.filePath()).filePath(kCompleteName));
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
            if (cancelled)
                return {};
            const QJsonObject image = value.toObject();
            const QString fileName = image.value(QStringLiteral("file")).toString();
            const QString path = QDir(version.filePath()).filePath(fileName);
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
        if (whole && !package.entries.isEmpty())
            return package;
    }
    return {};
}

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
    result.error = mismatch(temp, sha256, size);
    if (!result.error.isEmpty()) {
        QFile::remove(temp);
        return result;
    }
    QFile::remove(path);
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        result.error = QStringLiteral("cannot be stored in the cache");
        return result;
    }
    result.shape = shapeOf(path, thumbnailSize);
    if (result.shape.isEmpty()) {
        QFile::remove(path);
        result.error = QStringLiteral("not a picture");
    }
    return result;
}

// The name of the version folder @p package was read from; empty for none.
QString versionOf(const CoverPackage &package)
{
    return package.entries.isEmpty()
               ? QString()
               : QFileInfo(QFileInfo(package.entries.first().path).absolutePath()).fileName();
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

template<typename T, typename Job, typename Done>
void runInWorker(QObject *context, Job job, Done done)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(job));
}

} // namespace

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
    m_cancelled->store(true);
    // Aborting emits finished at once; nothing of this object may run from it any more.
    const QList<QNetworkReply *> replies = m_transfers.keys();
    for (QNetworkReply *reply : replies) {
        reply->disconnect(this);
        reply->abort();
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
        QTimer::singleShot(0, this, &CoverDownloader::finished);
        return;
    }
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

void CoverDownloader::fetchIndex()
{
    Transfer transfer;
    transfer.limit = kMaxIndexBytes;
    get(m_indexUrl, transfer);
}

void CoverDownloader::onIndexFetched(const QByteArray &bytes, const QString &error)
{
    const QString cachePath = QDir(m_cacheFolder).filePath(kIndexCacheName);
    QVector<Package> packages;
    QString why = error;
    if (why.isEmpty()) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        if (document.isObject() && document.object().value(QStringLiteral("packages")).isArray()) {
            packages = parseIndex(document.object(), m_indexUrl);
            QDir().mkpath(m_cacheFolder);
            QSaveFile cache(cachePath);
            QJsonObject wrapped{{QStringLiteral("format"), kCacheFormat},
                                {QStringLiteral("url"), m_indexUrl.toString()},
                                {QStringLiteral("index"), document.object()}};
            if (cache.open(QIODevice::WriteOnly)) {
                cache.write(QJsonDocument(wrapped).toJson(QJsonDocument::Compact));
                cache.commit();
            }
            usePackages(packages, true);
            return;
        }
        why = QStringLiteral("not an index");
    }

    qWarning().noquote() << "Cover library: index" << m_indexUrl.toString() << why
                         << "- using the cached packages";
    QFile cache(cachePath);
    if (cache.size() <= kMaxIndexBytes * 2 && cache.open(QIODevice::ReadOnly)) {
        const QJsonObject wrapped = QJsonDocument::fromJson(cache.readAll()).object();
        // Written by another build, or for another index: not ours to trust.
        if (wrapped.value(QStringLiteral("format")).toInt() == kCacheFormat &&
            wrapped.value(QStringLiteral("url")).toString() == m_indexUrl.toString())
            packages = parseIndex(wrapped.value(QStringLiteral("index")).toObject(), m_indexUrl);
    }
    usePackages(packages, false);
}

QVector<CoverDownloader::Package> CoverDownloader::parseIndex(const QJsonObject &index,
                                                              const QUrl &base) const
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
            QDir(m_cacheFolder).filePath(package.id + QLatin1Char('/') + package.version);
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
            if (why.isEmpty() && !isInside(m_cacheFolder, picture.path))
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

void CoverDownloader::usePackages(QVector<Package> packages, bool online)
{
    m_packages = std::move(packages);
    m_online = online;
    if (online) {
        // Packages the index no longer lists leave the cache; without an index nothing is
        // known to be gone.
        QSet<QString> listed;
        for (const Package &package : qAsConst(m_packages))
            listed.insert(package.id);
        ++m_jobs;
        runInWorker<bool>(
            this,
            [folder = m_cacheFolder, listed] {
                removeFoldersBut(folder, listed);
                return true;
            },
            [this](bool) { jobEnded(); });
    }
    for (int i = 0; i < m_packages.size(); ++i)
        checkCache(i);
}

void CoverDownloader::checkCache(int index)
{
    ++m_jobs;
    const Package package = m_packages.at(index);
    const QString folder = QDir(m_cacheFolder).filePath(package.id);
    runInWorker<CacheCheck>(
        this,
        [package, folder, size = m_thumbnailSize, cancelled = m_cancelled] {
            CacheCheck check;
            bool whole = true;
            for (const Picture &picture : package.pictures) {
                QSize shape;
                if (!*cancelled && QFileInfo::exists(picture.path)) {
                    if (mismatch(picture.path, picture.sha256, picture.size).isEmpty())
                        shape = shapeOf(picture.path, size);
                    else
                        QFile::remove(picture.path); // damaged since: fetched anew
                }
                whole = whole && !shape.isEmpty();
                check.shapes.append(shape);
            }
            if (!whole && !*cancelled)
                check.previous =
                    completeVersion(folder, package.version, package.name, size, *cancelled);
            // Only the listed version and the one shown until it is whole stay.
            if (!*cancelled)
                removeFoldersBut(folder, {package.version, versionOf(check.previous)});
            return check;
        },
        [this, index](const CacheCheck &check) {
            onCacheChecked(index, check.shapes, check.previous);
        });
}

void CoverDownloader::onCacheChecked(int index, const QVector<QSize> &shapes,
                                     const CoverPackage &previous)
{
    Package &package = m_packages[index];
    package.previous = previous;
    for (int i = 0; i < package.pictures.size(); ++i) {
        package.pictures[i].shape = shapes.value(i);
        if (!shapes.value(i).isEmpty())
            continue;
        if (m_online)
            m_queue.append({index, i});
        else
            package.pictures[i].failed = true;
    }
    completeIfWhole(index);
    changed(index);
    startTransfers();
    jobEnded();
}

void CoverDownloader::startTransfers()
{
    while (!m_queue.isEmpty() && m_transfers.size() < kMaxTransfers) {
        const QPair<int, int> next = m_queue.takeFirst();
        const Picture &picture = m_packages.at(next.first).pictures.at(next.second);
        const QString folder = QFileInfo(picture.path).absolutePath();
        Transfer transfer;
        transfer.package = next.first;
        transfer.picture = next.second;
        transfer.limit = picture.size;
        transfer.file =
            new QTemporaryFile(QDir(folder).filePath(QStringLiteral(".download-XXXXXX")));
        if (!QDir().mkpath(folder) || !transfer.file->open()) {
            delete transfer.file;
            dropPicture(next.first, next.second, QStringLiteral("the cache is not writable"));
            continue;
        }
        ++m_jobs;
        get(picture.url, transfer);
    }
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
    } else if (length.isValid() && transfer.file && length.toLongLong() != transfer.limit) {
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
        transfer.refusal = transfer.file ? QStringLiteral("larger than the index says")
                                         : QStringLiteral("over 4 MB");
        reply->abort(); // finishes the transfer at once
        return;
    }
    if (transfer.file) {
        if (transfer.file->write(bytes) != bytes.size()) {
            transfer.refusal = QStringLiteral("the cache is full");
            reply->abort();
        }
    } else {
        transfer.body.append(bytes);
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
        onIndexFetched(transfer.body, error);
        jobEnded();
        return;
    }
    if (!error.isEmpty()) {
        delete transfer.file;
        dropPicture(transfer.package, transfer.picture, error);
    } else {
        transfer.file->setAutoRemove(false);
        transfer.file->close();
        const QString temp = transfer.file->fileName();
        delete transfer.file;
        const Picture &picture = m_packages.at(transfer.package).pictures.at(transfer.picture);
        ++m_jobs;
        runInWorker<Stored>(
            this,
            [temp, path = picture.path, sha = picture.sha256, size = picture.size,
             thumbnailSize = m_thumbnailSize] {
                return store(temp, path, sha, size, thumbnailSize);
            },
            [this, transfer](const Stored &stored) {
                onPictureStored(transfer.package, transfer.picture, stored.shape, stored.error);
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
        completeIfWhole(package);
        changed(package);
    } else {
        dropPicture(package, picture, error);
    }
    jobEnded();
}

void CoverDownloader::dropPicture(int package, int picture, const QString &why)
{
    m_packages[package].pictures[picture].failed = true;
    qWarning().noquote() << "Cover library: dropped"
                         << m_packages.at(package).pictures.at(picture).url.toString() << "-"
                         << why;
}

void CoverDownloader::completeIfWhole(int index)
{
    Package &package = m_packages[index];
    if (package.complete || package.pictures.isEmpty() ||
        std::any_of(package.pictures.begin(), package.pictures.end(),
                    [](const Picture &picture) { return picture.shape.isEmpty(); }))
        return;
    package.complete = true;
    package.previous = CoverPackage();

    const QString folder = QDir(m_cacheFolder).filePath(package.id);
    QJsonArray images;
    for (const Picture &picture : qAsConst(package.pictures)) {
        images.append(QJsonObject{{QStringLiteral("url"), picture.url.toString()},
                                  {QStringLiteral("file"), QFileInfo(picture.path).fileName()},
                                  {QStringLiteral("sha256"), QString::fromLatin1(picture.sha256)},
                                  {QStringLiteral("size"), double(picture.size)}});
    }
    QSaveFile manifest(QDir(folder).filePath(package.version + QLatin1Char('/') + kCompleteName));
    if (manifest.open(QIODevice::WriteOnly)) {
        manifest.write(QJsonDocument(QJsonObject{{QStringLiteral("format"), kCacheFormat},
                                                 {QStringLiteral("images"), images}})
                           .toJson(QJsonDocument::Compact));
        manifest.commit();
    }
    // The new version is whole, so the older ones have had their day.
    const QStringList versions = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &version : versions) {
        if (version != package.version)
            QDir(QDir(folder).filePath(version)).removeRecursively();
    }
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
