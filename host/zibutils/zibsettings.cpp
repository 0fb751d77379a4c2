#include "zibsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QtDebug>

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

QString storeFilePath(const QString &baseName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(baseName + QStringLiteral(".ini"));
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
{
    const QString path = storeFilePath(name);
    // QSettings would only create the folder lazily and silently fail the first sync without it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_settings = new QSettings(path, QSettings::IniFormat);
}

ZibSettings::~ZibSettings()
{
    delete m_settings;
}

QVariant ZibSettings::getSetting(const QString &key, const QVariant &defaultValue) const
{
    return m_settings->value(key, defaultValue);
}

void ZibSettings::setSetting(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    // Written through at once: the client may be killed at any moment and the value must survive.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        qWarning() << "ZibSettings: could not write" << m_settings->fileName();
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
    return m_settings->fileName();
}
