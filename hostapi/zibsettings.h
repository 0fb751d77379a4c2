#pragma once

#include <zibutils_export.h>

#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QFile;
struct stat;

/**
 * A persistent key/value store of the host. One store per name; the empty name is the
 * default store. Every write is in the store's file before setSetting returns, so a value
 * survives the process being killed right after it was set and is seen by later processes.
 *
 * Several processes may use one store at once: each write rereads the file under an advisory
 * lock on a file beside it (`<file>.lock`, given back when its process ends) and changes only
 * its own key, so values written by another process are kept. Values written by another
 * process appear here from the next call on. A file that holds no store (no JSON object, or over
 * 16 MB) reads as empty and is moved aside to `<file>.damaged` by the next write, never
 * overwritten. What a killed writer left (`<file>.new-<pid>`) is removed when a store opens,
 * once a minute old.
 */
class ZIBUTILS_EXPORT ZibSettings
{
public:
    /** The store named @p name (the default store for an empty name); never null. */
    static ZibSettings *instance(const QString &name = QString());

    /** The stored value of @p key, or @p defaultValue when nothing is stored. */
    QVariant getSetting(const QString &key, const QVariant &defaultValue = QVariant()) const;
    /**
     * Stores @p value (a string, number or flag) under @p key and writes the file at once; a
     * value the file holds already writes nothing.
     */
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

    // One version of the store's file. Writers replace the file by renaming a new one over it,
    // and while this process keeps the version it read open, no new file can get its inode: a
    // replaced file always shows another inode, however fast it was written. An edit in place
    // changes the size or the times, kept to the nanosecond.
    struct FileVersion
    {
        qint64 device = -1;
        qint64 inode = -1; // -1: there is no file
        qint64 size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;

        static FileVersion of(const QString &path);
        static FileVersion of(const QFile &openFile);
        static FileVersion of(const struct stat &info);
        bool operator==(const FileVersion &other) const;
    };

    // Rereads the file when it is not the version last read or written here.
    void refresh() const;
    // Reads the file into m_values; false when a file is there that holds no store, which
    // then reads as empty.
    bool load() const;
    // Under the lock: rereads the file, lets @p change edit the values and writes them when it
    // reports a change.
    void update(const std::function<bool(QJsonObject &values)> &change);

    QString m_fileName;
    mutable QMutex m_mutex;
    mutable QJsonObject m_values;
    // The version m_values came from, and that file kept open.
    mutable FileVersion m_version;
    mutable std::unique_ptr<QFile> m_versionFile;
};
