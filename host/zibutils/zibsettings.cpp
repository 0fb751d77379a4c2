#include "zibsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QtDebug>

#include <filesystem>
#include <system_error>

namespace {

const QString kDefaultStoreName = QStringLiteral("settings");
// Named stores live apart from the default one: without it a store named "settings" would
// silently share the default store's file.
const QString kNamedStorePrefix = QStringLiteral("store-");
const QString kUploadFilesPathKey = QStringLiteral("UploadFilesPath");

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

// Earlier versions kept each store in an INI file of the same base name; its values are taken
// over once, so that a user's stored choices survive the change of format.
QJsonObject legacyValues(const QString &baseName)
{
    const QString path = QDir(storeFolder()).filePath(baseName + QStringLiteral(".ini"));
    QJsonObject values;
    if (!QFileInfo::exists(path))
        return values;
    const QSettings legacy(path, QSettings::IniFormat);
    for (const QString &key : legacy.allKeys())
        values.insert(key, QJsonValue::fromVariant(legacy.value(key)));
    return values;
}

// Replaces @p path with @p bytes as one step: readers see the old file or the new one, never a
// part. Once the data is written the kernel holds it, so a process killed right after loses
// nothing; it is not forced onto the disk, which would stall the GUI thread for as long as the
// disk takes (the file system orders a replacing rename after the data it replaces).
bool replaceFile(const QString &path, const QByteArray &bytes)
{
    const QString temporary =
        path + QStringLiteral(".new-") + QString::number(QCoreApplication::applicationPid());
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    std::error_code error;
    if (written)
        std::filesystem::rename(QFile::encodeName(temporary).toStdString(),
                                QFile::encodeName(path).toStdString(), error);
    if (!written || error) {
        QFile::remove(temporary);
        return false;
    }
    return true;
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
    if (!QFileInfo::exists(m_fileName)) {
        m_values = legacyValues(name);
        if (!m_values.isEmpty())
            write();
    }
}

ZibSettings::~ZibSettings() = default;

void ZibSettings::refresh() const
{
    const QFileInfo info(m_fileName);
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime time = info.exists() ? info.lastModified() : QDateTime();
    if (size == m_fileSize && time == m_fileTime)
        return;
    m_fileSize = size;
    m_fileTime = time;
    m_values = QJsonObject();
    if (size < 0)
        return;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "ZibSettings: could not read" << m_fileName;
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A damaged file reads as empty; the next write replaces it.
    if (!document.isObject())
        qWarning() << "ZibSettings: ignoring the unreadable" << m_fileName << error.errorString();
    m_values = document.object();
}

void ZibSettings::write()
{
    if (!replaceFile(m_fileName, QJsonDocument(m_values).toJson(QJsonDocument::Indented))) {
        qWarning() << "ZibSettings: could not write" << m_fileName;
        return;
    }
    // Our own write is not a change by another process.
    const QFileInfo info(m_fileName);
    m_fileSize = info.size();
    m_fileTime = info.lastModified();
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
    // Values another process stored meanwhile are kept, not overwritten with an old copy.
    refresh();
    // The same value again writes nothing: each write replaces the file, and on a disk that
    // discards freed blocks the old file's removal alone can keep the caller waiting for
    // milliseconds.
    const QJsonValue stored = QJsonValue::fromVariant(value);
    const auto existing = m_values.constFind(key);
    if (existing != m_values.constEnd() && *existing == stored)
        return;
    m_values.insert(key, stored);
    write();
}

void ZibSettings::removeSetting(const QString &key)
{
    QMutexLocker locker(&m_mutex);
    refresh();
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    write();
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
