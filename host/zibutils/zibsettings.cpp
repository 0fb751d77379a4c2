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
#include <QTimer>
#include <QtDebug>

#include <cerrno>
#include <cstring>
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
// it back at once). One that holds it longer is stopped or hung: a write on the GUI thread waits
// for it at most this long and is tried again later instead.
constexpr int kLockWaitMs = 100;
constexpr int kLockRetryMs = 1;
// A retry on the timer does not wait for the lock at all: a stopped holder would otherwise stall
// the GUI thread once per retry.
constexpr int kRetryIntervalMs = 500;
// The last try, as the process ends, when the GUI is gone and a holder that is only slow may
// still give the lock back.
constexpr int kLastLockWaitMs = 2000;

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
// new file still open, or null and why when it could not be written.
std::unique_ptr<QFile> replaceFile(const QString &path, const QByteArray &bytes, QString *why)
{
    const QString temporary =
        path + kTemporaryInfix + QString::number(QCoreApplication::applicationPid());
    auto file = std::make_unique<QFile>(temporary);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *why = file->errorString();
        return nullptr;
    }
    const bool written = file->write(bytes) == bytes.size() && file->flush();
    std::error_code error;
    if (written)
        std::filesystem::rename(QFile::encodeName(temporary).toStdString(),
                                QFile::encodeName(path).toStdString(), error);
    if (!written || error) {
        *why = written ? QString::fromStdString(error.message()) : file->errorString();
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
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)),
          m_openError(m_fd < 0 ? errno : 0)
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
    // Gives why it could not take the lock within @p waitMs, or an empty string once it holds it.
    QString take(int waitMs)
    {
        if (m_fd < 0)
            return QStringLiteral("its lock file cannot be opened: ") +
                   QString::fromLocal8Bit(std::strerror(m_openError));
        const QDeadlineTimer deadline(waitMs);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return QStringLiteral("its lock cannot be taken: ") +
                       QString::fromLocal8Bit(std::strerror(errno));
            if (deadline.hasExpired())
                return QStringLiteral("another process holds its lock");
            QThread::msleep(kLockRetryMs);
        }
        return QString();
    }

private:
    int m_fd;
    int m_openError;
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

ZibSettings::~ZibSettings()
{
    QMutexLocker locker(&m_mutex);
    delete m_retryTimer.data();
    if (m_pending.isEmpty())
        return;
    const QString why = tryWritePending(kLastLockWaitMs);
    if (!why.isEmpty())
        qWarning() << "ZibSettings: could not write" << m_fileName << "(" << why
                   << "); values set and not written are lost:" << m_pending.keys();
}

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

void ZibSettings::change(const QString &key, const QJsonValue &value)
{
    m_pending.insert(key, value);
    writePending(kLockWaitMs);
}

void ZibSettings::writePending(int lockWaitMs)
{
    if (m_pending.isEmpty())
        return;
    const QString why = tryWritePending(lockWaitMs);
    if (why.isEmpty()) {
        m_pending.clear();
        m_warned = false;
        return;
    }
    // A retry that fails again has nothing new to say; the run of failures is reported once.
    if (!m_warned)
        qWarning() << "ZibSettings: could not write" << m_fileName << "(" << why
                   << "); the values are kept in memory and written when it can be";
    m_warned = true;
    scheduleRetry();
}

QString ZibSettings::tryWritePending(int lockWaitMs)
{
    StoreLock lock(m_fileName + kLockSuffix);
    const QString locked = lock.take(lockWaitMs);
    if (!locked.isEmpty())
        return locked;
    // A folder (or a device) is no damaged store: moving it aside would hide what it holds.
    const QFileInfo info(m_fileName);
    if (info.exists() && !info.isFile())
        return QStringLiteral("something other than a file is in its place");
    if (!load()) {
        if (!moveAside(m_fileName))
            return QStringLiteral("the unreadable file there cannot be moved aside");
        qWarning() << "ZibSettings: moved the unreadable" << m_fileName << "aside to"
                   << m_fileName + kDamagedSuffix << "and started the store empty";
        m_versionFile.reset();
        m_version = FileVersion();
    }
    // Only the keys changed here: every other key keeps what other processes wrote.
    QJsonObject values = m_values;
    bool changed = false;
    for (auto pending = m_pending.cbegin(); pending != m_pending.cend(); ++pending) {
        const auto existing = values.find(pending.key());
        if (pending->isUndefined()) {
            if (existing != values.end()) {
                values.erase(existing);
                changed = true;
            }
        } else if (existing == values.end() || *existing != *pending) {
            values.insert(pending.key(), *pending);
            changed = true;
        }
    }
    // The same values again write nothing: each write replaces the file, and on a disk that
    // discards freed blocks the old file's removal alone can keep the caller waiting for
    // milliseconds.
    if (!changed)
        return QString();
    QString why;
    std::unique_ptr<QFile> written =
        replaceFile(m_fileName, QJsonDocument(values).toJson(QJsonDocument::Indented), &why);
    if (!written)
        return why;
    m_values = values;
    m_version = FileVersion::of(*written);
    m_versionFile = std::move(written);
    return QString();
}

void ZibSettings::scheduleRetry()
{
    if (!m_retryTimer) {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return;
        auto *timer = new QTimer;
        timer->setInterval(kRetryIntervalMs);
        timer->moveToThread(application->thread());
        timer->setParent(application);
        QObject::connect(timer, &QTimer::timeout, timer, [this] { retryOnTimer(); });
        m_retryTimer = timer;
    }
    // A write on another thread starts the timer on its own thread.
    QTimer *timer = m_retryTimer;
    QMetaObject::invokeMethod(timer, [timer] {
        if (!timer->isActive())
            timer->start();
    });
}

void ZibSettings::retryOnTimer()
{
    QMutexLocker locker(&m_mutex);
    writePending(0);
    if (m_pending.isEmpty())
        m_retryTimer->stop();
}

QVariant ZibSettings::getSetting(const QString &key, const QVariant &defaultValue) const
{
    QMutexLocker locker(&m_mutex);
    const auto pending = m_pending.constFind(key);
    if (pending != m_pending.constEnd())
        return pending->isUndefined() ? defaultValue : pending->toVariant();
    refresh();
    const auto found = m_values.constFind(key);
    return found == m_values.constEnd() ? defaultValue : found->toVariant();
}

void ZibSettings::setSetting(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&m_mutex);
    change(key, QJsonValue::fromVariant(value));
}

void ZibSettings::removeSetting(const QString &key)
{
    QMutexLocker locker(&m_mutex);
    change(key, QJsonValue(QJsonValue::Undefined));
}

bool ZibSettings::isSynced() const
{
    QMutexLocker locker(&m_mutex);
    return m_pending.isEmpty();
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
