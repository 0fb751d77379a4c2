#pragma once

#include <zibutils_export.h>

#include <QDateTime>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QVariant>

/**
 * A persistent key/value store of the host. One store per name; the empty name is the
 * default store. Every write is in the store's file before setSetting returns, so a value
 * survives the process being killed right after it was set and is seen by later processes.
 * Values written by another process appear here from the next call on.
 */
class ZIBUTILS_EXPORT ZibSettings
{
public:
    /** The store named @p name (the default store for an empty name); never null. */
    static ZibSettings *instance(const QString &name = QString());

    /** The stored value of @p key, or @p defaultValue when nothing is stored. */
    QVariant getSetting(const QString &key, const QVariant &defaultValue = QVariant()) const;
    /** Stores @p value (a string, number or flag) under @p key and writes the file at once. */
    void setSetting(const QString &key, const QVariant &value);
    /** Forgets @p key, so that getSetting returns its default again; writes the file at once. */
    void removeSetting(const QString &key);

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

    // Rereads the file when another process has replaced it since it was last read or written.
    void refresh() const;
    void write();

    QString m_fileName;
    mutable QMutex m_mutex;
    mutable QJsonObject m_values;
    // What the file looked like when this process last read or wrote it.
    mutable QDateTime m_fileTime;
    mutable qint64 m_fileSize = -1;
};
