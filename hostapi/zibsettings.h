#pragma once

#include <zibutils_export.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class QFile;
class QTimer;
struct stat;

/**
 * A persistent key/value store of the host. One store per name; the empty name is the
 * default store.
 *
 * Several processes may use one store at once: each write rereads the file under an advisory
 * lock on a file beside it (`<file>.lock`, given back when its process ends) and changes only
 * the keys this process set or removed, so values written by another process are kept. The file
 * is never written without the lock. Values written by another process appear here from the
 * next call on. A file that holds no store (no JSON object, or over 16 MB) reads as empty and is
 * moved aside to `<file>.damaged` by the next write, never overwritten; anything else at the
 * file's path (a folder, a device) is left alone and not written over. What a killed writer
 * left (`<file>.new-<pid>`) is removed when a store opens, once a minute old.
 *
 * A write waits at most 100 ms for the lock. One that cannot take it in that time (another
 * process holds it, stopped or hung) or cannot reach the disk (full, read-only, no file to be
 * had) stays pending: this process reads the new value at once, and the write is tried again
 * on a timer of the application's event loop, at the next write and when the store is destroyed
 * at exit, each time merged with what other processes wrote meanwhile. One warning says so,
 * however many tries fail; isSynced() tells whether everything set is in the file.
 */
class ZIBUTILS_EXPORT ZibSettings
{
public:
    /** The store named @p name (the default store for an empty name); never null. */
    static ZibSettings *instance(const QString &name = QString());

    /** The stored value of @p key, or @p defaultValue when nothing is stored. */
    QVariant getSetting(const QString &key, const QVariant &defaultValue = QVariant()) const;
    /**
     * Stores @p value (a string, number or flag) under @p key: getSetting here returns it from
     * now on. When this returns, the value is in the file (so a process killed right after
     * loses nothing, and later processes read it) unless isSynced() is false, in which case it
     * is written later as the class comment says; a value the file holds already writes nothing.
     * Waits at most 100 ms for another process.
     */
    void setSetting(const QString &key, const QVariant &value);
    /**
     * Forgets @p key, so that getSetting returns its default again; written to the file as
     * setSetting writes.
     */
    void removeSetting(const QString &key);
    /**
     * True when every value set or removed here is in the file; false while some wait to be
     * written (another process holds the lock, or the file cannot be written).
     */
    bool isSynced() const;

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
    // Adds a change to the pending ones and tries to write them all.
    void change(const QString &key, const QJsonValue &value);
    // Tries to write the pending changes, waiting at most @p lockWaitMs for the lock; keeps
    // them and schedules a retry when it cannot, warning the first time.
    void writePending(int lockWaitMs);
    // Under the lock: rereads the file, applies the pending changes to it and writes it when
    // they change it. Gives why it could not, or an empty string when the file holds them all.
    QString tryWritePending(int lockWaitMs);
    // Starts the retry timer, made on the application's thread on first use; nothing without
    // an application (the next write and the end of the process still retry).
    void scheduleRetry();
    void retryOnTimer();

    QString m_fileName;
    mutable QMutex m_mutex;
    mutable QJsonObject m_values;
    // The version m_values came from, and that file kept open.
    mutable FileVersion m_version;
    mutable std::unique_ptr<QFile> m_versionFile;
    // Values set (or removed: QJsonValue::Undefined) here and not yet in the file.
    QMap<QString, QJsonValue> m_pending;
    // Whether this run of failed writes was reported.
    bool m_warned = false;
    // Owned by the application, so it goes with it.
    QPointer<QTimer> m_retryTimer;
};
