#pragma once

#include "thumbnailcache.h"

#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QSize>
#include <QStringList>

#include <atomic>

/**
 * Decodes the cover grid's thumbnails on the cover library's workers, a few at a time, in
 * the order the grid last asked for them, into a cache of bounded size. Results come back in
 * small batches, so that taking them in never holds the GUI thread for long. Internal to the
 * widget kit.
 */
class ThumbnailDecoder : public QObject
{
    Q_OBJECT

public:
    /** Thumbnails cover @p size (device pixels); the cache holds at most @p budgetBytes. */
    ThumbnailDecoder(const QSize &size, qint64 budgetBytes, QObject *parent = nullptr);
    ~ThumbnailDecoder() override;

    /** The thumbnail of @p path if it is decoded and still held, else null. */
    QImage thumbnail(const QString &path);
    /**
     * Replaces what is still to decode with @p paths, most wanted first. Those held, failed or
     * on their way are not decoded again; those no longer wanted are not decoded at all.
     */
    void want(const QStringList &paths);

signals:
    /** The thumbnails of @p paths are now in the cache. */
    void decoded(const QStringList &paths);
    /** The file at @p path gave no picture; it is not tried again. */
    void unreadable(const QString &path);

private:
    void startBatches();
    void onBatchDone(const QStringList &paths, const QVector<QImage> &images);

    QSize m_size;
    ThumbnailCache m_cache;
    QStringList m_queue;
    QSet<QString> m_onTheirWay;
    QSet<QString> m_failed;
    int m_running = 0;
    // Shared with the workers, which may outlive this object.
    QSharedPointer<std::atomic_bool> m_cancelled;
};
