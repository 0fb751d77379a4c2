#pragma once

#include "coverpackageloader.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QSize>
#include <QUrl>
#include <QVector>

#include <atomic>
#include <deque>
#include <functional>

class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;
class QThreadPool;

/**
 * Fetches the cover packages that a JSON index lists into a cache folder and keeps them usable
 * offline:
 *
 *     {"packages": [{"id": "landscapes", "name": "Landscapes", "version": "3",
 *                    "images": [{"url": "landscapes/dawn.jpg", "sha256": "<hex>", "size": 1234}]}]}
 *
 * Pictures land in <cache>/<id>/<version>/ only once their size and SHA-256 match the index;
 * anything else (a refused address, an error, a stall, a mismatch) drops that picture alone.
 * The last index that parsed stands in when the server cannot be reached (only for the address
 * it was fetched from), and a package keeps its last complete version until a new one is
 * complete; packages and versions an index that was fetched no longer lists leave the cache.
 * Transfers take bodies only as they are, unencoded, and only of the listed size. Hashing and
 * decoding run on worker threads; the transfers are asynchronous on the thread that owns this
 * object. Internal to the widget kit.
 */
class CoverDownloader : public QObject
{
    Q_OBJECT

public:
    /**
     * Nothing happens before start(). @p timeoutMs is how long a transfer may go without a byte
     * before it is given up; a transfer not whole after @p timeoutMs plus its listed size at
     * 16 KB/s is given up too. Thumbnails are decoded to cover @p thumbnailSize (device pixels).
     */
    CoverDownloader(const QUrl &indexUrl, const QString &cacheFolder, const QSize &thumbnailSize,
                    int timeoutMs, QObject *parent = nullptr);
    ~CoverDownloader() override;

    void start();

    /**
     * The package at @p position of the index as it shows now: its pictures that are ready, in
     * index order, as whole, verified files of the cache with their remote addresses, or its last
     * complete version while the new one is not; no entries while it has nothing to show.
     */
    CoverPackage package(int position) const;
    /** True once every transfer and check has ended. */
    bool isFinished() const;

    /**
     * The threads that check, hash, decode and store for every downloader: no more than the
     * cores this process may run on, so that they never crowd out the GUI thread.
     */
    static QThreadPool *workers();

signals:
    /**
     * package() has changed at @p positions (ascending, each once). Changes are gathered and
     * announced at most once an event-loop turn, and all of them before finished().
     */
    void packagesChanged(const QVector<int> &positions);
    /** Every transfer and check has ended; emitted once. */
    void finished();

private:
    struct Picture
    {
        QUrl url;
        QByteArray sha256; // lower-case hex
        qint64 size = 0;
        QString path; // where it lives in the cache once verified
        QSize shape;  // the thumbnail's, once the file is verified and decodes
        bool failed = false;
    };
    struct Package
    {
        QString id;
        QString name;
        QString version;
        QVector<Picture> pictures;
        CoverPackage previous; // the last complete version, shown until this one is complete
        bool complete = false;
    };
    struct Transfer
    {
        int package = -1; // -1: the index
        int picture = -1;
        QTemporaryFile *file = nullptr; // a picture's bytes, once too many to keep in memory
        QByteArray body;                // the index's bytes, or a picture's until they are
        qint64 limit = 0;
        QString refusal; // why this side gave up, when it did
    };

    struct IndexRead
    {
        QVector<Package> packages;
        bool online = false;  // read from the server, not from the cache
        QByteArray cacheFile; // what the cache keeps of it, when online
    };
    struct CacheCheck
    {
        QVector<QSize> shapes; // empty where the cache lacks the picture
        CoverPackage previous;
    };

    /**
     * The packages and pictures of @p index that can be fetched safely into @p cacheFolder, up
     * to 2 000 packages and 20 000 pictures in all; logs the refusals. Runs on any thread.
     */
    static QVector<Package> parseIndex(const QJsonObject &index, const QUrl &base,
                                       const QString &cacheFolder);
    /** The index fetched as @p bytes, or the cached one when @p error says it failed. */
    static IndexRead readIndex(const QByteArray &bytes, const QString &error, const QUrl &url,
                               const QString &cacheFolder);
    /** What the cache keeps of a complete @p package beside its pictures. */
    static QByteArray manifestOf(const Package &package);
    /** The pictures of @p package found whole in @p folder; keeps or prunes its versions. */
    static CacheCheck checkPackage(const Package &package, const QString &folder,
                                   const QSize &thumbnailSize, const std::atomic_bool &cancelled);
    template<typename T, typename Job, typename Done>
    void runInWorker(Job job, Done done, QThreadPool *pool = workers());
    /** Runs @p result on this thread in a later slice of the results that wait. */
    void deliver(std::function<void()> result);
    void takeResults();
    void fetchIndex();
    void usePackages(const IndexRead &read);
    void checkCache(int first, int count);
    void onCacheChecked(int package, const CacheCheck &check);
    void startTransfers();
    /** Moves what @p transfer holds in memory to a file of the cache, from where it goes on. */
    bool spill(Transfer &transfer);
    QNetworkReply *get(const QUrl &url, Transfer transfer);
    /** Gives up a transfer whose headers disagree with what the index lists. */
    void onHeaders(QNetworkReply *reply);
    void onReadyRead(QNetworkReply *reply);
    void onReplyFinished(QNetworkReply *reply);
    void onPictureStored(int package, int picture, const QSize &shape, const QString &error);
    void dropPicture(int package, int picture, const QString &why);
    /** Marks @p package complete once every picture is verified; true when it just became. */
    bool becameWhole(int package);
    /** Marks @p package changed, to be announced with the others on the next turn. */
    void changed(int package);
    void announceChanges();
    void jobEnded();

    QUrl m_indexUrl;
    QString m_cacheFolder;
    QSize m_thumbnailSize;
    int m_timeout;
    QNetworkAccessManager *m_network;
    QHash<QNetworkReply *, Transfer> m_transfers;
    QVector<Package> m_packages;
    QVector<QPair<int, int>> m_queue; // pictures waiting for a transfer slot
    bool m_online = false;
    int m_jobs = 0; // transfers, checks and stores not yet ended
    bool m_finished = false;
    QVector<int> m_changed; // packages changed since the last announcement, in any order
    std::deque<std::function<void()>> m_results; // what the workers handed back, not yet taken
    // Shared with the workers, which may outlive this object.
    QSharedPointer<std::atomic_bool> m_cancelled;
};
