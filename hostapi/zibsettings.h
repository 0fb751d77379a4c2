#pragma once

#include <zibutils_export.h>

#include <QString>
#include <QVariant>

class QSettings;

/**
 * A persistent key/value store of the host. One store per name; the empty name is the
 * default store. Every write reaches the disk before setSetting returns, so a value survives a
 * crash right after it was set and is seen by later processes.
 */
class ZIBUTILS_EXPORT ZibSettings
{
public:
    /** The store named @p name (the default store for an empty name); never null. */
    static ZibSettings *instance(const QString &name = QString());

    /** The stored value of @p key, or @p defaultValue when nothing is stored. */
    QVariant getSetting(const QString &key, const QVariant &defaultValue = QVariant()) const;
    /** Stores @p value under @p key and writes it through to disk at once. */
    void setSetting(const QString &key, const QVariant &value);

    /**
     * The path the open-picture dialogs start in, always one that exists: the last stored file,
     * else its folder, else the Pictures folder, else the home folder (the root folder when even
     * that is missing).
     */
    QString getUploadFilesPath() const;
    /** Remembers the full path of the picture file the user just chose. */
    void setUploadFilesPath(QString path);

    /** The file that backs this store. */
    QString fileName() const;

private:
    explicit ZibSettings(const QString &name);
    ~ZibSettings();
    ZibSettings(const ZibSettings &) = delete;
    ZibSettings &operator=(const ZibSettings &) = delete;

    // Owns every store and deletes them at exit; nested so that it may reach the destructor.
    struct Registry;

    QSettings *m_settings = nullptr;
};
