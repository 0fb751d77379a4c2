#include "zibsettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>
#include <QtDebug>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kDefaultStoreName = QStringLiteral("settings");
// Named stores live apart from the default one: without it a store named "settings" would
// silently share the default store's file.
const QString kNamedStorePrefix = QStringLiteral("store-");
const QString kUploadFilesPathKey = QStringLiteral("UploadFilesPath");
const QString kTemporaryInfix = QStringLiteral(".new-");
const QString kDamagedSuffix = QStringLiteral(".damaged");
const QString kLockSuffix = QStringLiteral(".lock");
// A store is a handful of short values; a file this large is not one, and reading it would stall
// the GUI thread.
constexpr qint64 kMaxStoreBytes = 16 * 1024 * 1024;
constexpr int kLeftoverAgeSeconds = 60;
// A writer holds the lock for the milliseconds of one write (one that ends, however it ends, gives
// it back at once); a write waits for a hung one at most this long, never for good.
constexpr int kLockWaitMs = 5000;
constexpr int kLockRetryMs = 1;

// A store name becomes a file name in the config folder. Everything but letters, digits, '-' and
// '_' is hex-escaped so that no name can reach outside the folder ("../x", "a/b") and two
// different names never share a file.
QString storeBaseName(const QString &name)
{
    if (name.isEmpty())
        return kDefaultStoreName;
    QString base = kNamedStorePrefix;
    const QByteArray utf8 = name.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            u == '-' || u == '_')
            base += QLatin1Char(c);
        else
            base += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    }
    return base;
}

QString storeFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

// Replaces @p path with @p bytes as one step: readers see the old file or the new one, never a
// part. Once the data is written the kernel holds it, so a process killed right after loses
// nothing; it is not forced onto the disk, which would stall the GUI thread for as long as the
// disk takes (the file system orders a replacing rename after the data it replaces). Gives the
// new file still open, or null when it could not be written.
std::unique_ptr<QFile> replaceFile(const QString &path, const QByteArray &bytes)
{
    const QString temporary =
        path + kTemporaryInfix + QString::number(QCoreApplication::applicationPid());
    auto file = std::make_unique<QFile>(temporary);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    const bool written = file->write(bytes) == bytes.size() && file->flush();
    std::error_code error;
    if (written)
        std::filesystem::rename(QFile::encodeName(temporary).toStdString(),
                                QFile::encodeName(path).toStdString(), error);
    if (!written || error) {
        file->remove();
        return nullptr;
    }
    return file;
}

// Keeps the bytes of a file that holds no store where a user can still pick values out by hand;
// only the newest such file is kept.
bool moveAside(const QString &path)
{
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(path).toStdString(),
                            QFile::encodeName(path + kDamagedSuffix).toStdString(), error);
    return !error;
}

// A writer that was killed between writing its temporary file and renaming it leaves the file
// behind. One that is younger may belong to a writer at work, which takes milliseconds.
void removeLeftoverTemporaries(const QString &path)
{
    const QFileInfo store(path);
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-kLeftoverAgeSeconds);
    const QFileInfoList temporaries =
        store.dir().entryInfoList({store.fileName() + kTemporaryInfix + QLatin1Char('*')},
                                  QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &temporary : temporaries) {
        if (temporary.lastModified().toUTC() < oldest)
            QFile::remove(temporary.filePath());
    }
}

// The store's lock, an advisory lock on a file of its own beside it. The system gives it back when
// its holder closes it or ends, however it ends, so none is ever left behind; and taking it
// writes nothing, where a lock file naming its owner is forced to the disk each time it is taken,
// a stall of the GUI thread for as long as the disk takes. The file itself stays.
class StoreLock
{
public:
    explicit StoreLock(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {}
    ~StoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    // Tried every few milliseconds: a writer that writes again at once must not keep a waiting
    // one out for long.
    bool take()
    {
        if (m_fd < 0)
            return false;
        const QDeadlineTimer deadline(kLockWaitMs);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
                return false;
            QThread::msleep(kLockRetryMs);
        }
        return true;
    }

private:
    int m_fd;
};

qint64 nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

struct ZibSettings::Registry
{
    ~Registry()
    {
        for (ZibSettings *store : qAsConst(stores))
            delete store;
    }

    QMutex mutex;
    QHash<QString, ZibSettings *> stores; // by file base name
};

ZibSettings *ZibSettings::instance(const QString &name)
{
    static Registry registry;
    const QString baseName = storeBaseName(name);
    QMutexLocker locker(&registry.mutex);
    ZibSettings *&store = registry.stores[baseName];
    if (!store)
        store = new ZibSettings(baseName);
    return store;
}

ZibSettings::ZibSettings(const QString &name)
    : m_fileName(QDir(storeFolder()).filePath(name + QStringLiteral(".json")))
{
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    removeLeftoverTemporaries(m_fileName);
}

ZibSettings::~ZibSettings() = default;

ZibSettings::FileVersion ZibSettings::FileVersion::of(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? of(info) : FileVersion();
}

ZibSettings::FileVersion ZibSettings::FileVersion::of(const QFile &openFile)
{
    struct stat info;
    return ::fstat(openFile.handle(), &info) == 0 ? of(info) : FileVersion();
}

ZibSettings::FileVersion ZibSettings::FileVersion::of(const struct stat &info)
{
    FileVersion version;
    version.device = qint64(info.st_dev);
    version.inode = qint64(info.st_ino);
    version.size = qint64(info.st_size);
    version.modifiedNs = nanoseconds(info.st_mtim);
    version.changedNs = nanoseconds(info.st_ctim);
    return version;
}

bool ZibSettings::FileVersion::operator==(const FileVersion &other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

void ZibSettings::refresh() const
{
    if (FileVersion::of(m_fileName) == m_version)
        return;
    load();
}

bool ZibSettings::load() const
{
    m_values = QJsonObject();
    m_versionFile.reset();
    auto file = std::make_unique<QFile>(m_fileName);
    if (!file->open(QIODevice::ReadOnly)) {
        // Remembered, so that a file this process may not read is not tried again on every call.
        m_version = FileVersion::of(m_fileName);
        return m_version.inode < 0;
    }
    m_version = FileVersion::of(*file);
    m_versionFile = std::move(file);
    if (m_version.size > kMaxStoreBytes)
        return false;
    const QByteArray bytes = m_versionFile->readAll();
    // An empty file has nothing worth keeping, and moving it aside would replace a damaged copy
    // that may have.
    if (bytes.isEmpty())
        return true;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return false;
    m_values = document.object();
    return true;
}

void ZibSettings::update(const std::function<bool(QJsonObject &)> &change)
{
    StoreLock lock(m_fileName + kLockSuffix);
    // Without the lock a value of another process may be lost, but this one is written.
    if (!lock.take())
        qWarning() << "ZibSettings: writing" << m_fileName << "without its lock";
    if (!load()) {
        if (!moveAside(m_fileName)) {
            qWarning() << "ZibSettings: could not move the unreadable" << m_fileName
                       << "aside; it is left as it is";
            change(m_values);
            return;
        }
        qWarning() << "ZibSettings: moved the unreadable" << m_fileName << "aside to"
                   << m_fileName + kDamagedSuffix << "and started the store empty";
        m_versionFile.reset();
        m_version = FileVersion();
    }
    if (!change(m_values))
        return;
    std::unique_ptr<QFile> written =
        replaceFile(m_fileName, QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    if (!written) {
        qWarning() << "ZibSettings: could not write" << m_fileName;
        return;
    }
    m_version = FileVersion::of(*written);
    m_versionFile = std::move(written);
}

QVariant ZibSettings::getSetting(const QString &key, const QVariant &defaultValue) const
{
    QMutexLocker locker(&m_mutex);
    refresh();
    const auto found = m_values.constFind(key);
    return found == m_values.constEnd() ? defaultValue : found->toVariant();
}

void ZibSettings::setSetting(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&m_mutex);
    const QJsonValue stored = QJsonValue::fromVariant(value);
    update([&key, &stored](QJsonObject &values) {
        // The same value again writes nothing: each write replaces the file, and on a disk that
        // discards freed blocks the old file's removal alone can keep the caller waiting for
        // milliseconds.
        const auto existing = values.constFind(key);
        if (existing != values.constEnd() && *existing == stored)
            return false;
        values.insert(key, stored);
        return true;
    });
}

void ZibSettings::removeSetting(const QString &key)
{
    QMutexLocker locker(&m_mutex);
    update([&key](QJsonObject &values) {
        if (!values.contains(key))
            return false;
        values.remove(key);
        return true;
    });
}

QString ZibSettings::getUploadFilesPath() const
{
    const QString stored = getSetting(kUploadFilesPathKey).toString();
    if (!stored.isEmpty()) {
        // A file that was moved away since still leaves its folder as a good place to start.
        const QFileInfo info(stored);
        if (info.exists())
            return stored;
        if (QFileInfo(info.absolutePath()).isDir())
            return info.absolutePath();
    }
    // A folder that does not exist would make the dialog open elsewhere with the missing name
    // typed into its file name field.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    const QString home = QDir::homePath();
    return QFileInfo(home).isDir() ? home : QDir::rootPath();
}

void ZibSettings::setUploadFilesPath(QString path)
{
    if (path.isEmpty())
        return;
    setSetting(kUploadFilesPathKey, QFileInfo(path).absoluteFilePath());
}

QString ZibSettings::fileName() const
{
    return m_fileName;
}
