#include "thumbnaildecoder.h"

#include "coverdownloader.h"
#include "coverpackageloader.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// A batch is a few milliseconds of decoding for small pictures; two at once leave the rest of
// the pool to other work while keeping a screen's worth coming quickly.
constexpr int kBatchSize = 4;
constexpr int kBatchesAtOnce = 2;

} // namespace

ThumbnailDecoder::ThumbnailDecoder(const QSize &size, qint64 budgetBytes, QObject *parent)
    : QObject(parent)
    , m_size(size)
    , m_cache(budgetBytes)
    , m_cancelled(QSharedPointer<std::atomic_bool>::create(false))
{}

ThumbnailDecoder::~ThumbnailDecoder()
{
    // Workers check this before each picture; the destructor does not wait for one in progress.
    m_cancelled->store(true);
}

QImage ThumbnailDecoder::thumbnail(const QString &path)
{
    return m_cache.find(path);
}

void ThumbnailDecoder::want(const QStringList &paths)
{
    m_queue.clear();
    for (const QString &path : paths) {
        if (!m_cache.contains(path) && !m_failed.contains(path) && !m_onTheirWay.contains(path))
            m_queue.append(path);
    }
    startBatches();
}

void ThumbnailDecoder::startBatches()
{
    while (m_running < kBatchesAtOnce && !m_queue.isEmpty()) {
        const int take = std::min<int>(kBatchSize, m_queue.size());
        const QStringList paths = m_queue.mid(0, take);
        m_queue.erase(m_queue.begin(), m_queue.begin() + take);
        for (const QString &path : paths)
            m_onTheirWay.insert(path);
        ++m_running;

        auto *watcher = new QFutureWatcher<QVector<QImage>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, paths] {
            const QVector<QImage> images = watcher->result();
            watcher->deleteLater();
            onBatchDone(paths, images);
        });
        // On the library's own few workers rather than the application's pool: the same threads
        // decode every batch, so the memory the C library keeps for each thread that allocated
        // pixels stays that of a few threads, not of every thread the pool happened to use.
        watcher->setFuture(QtConcurrent::run(
            CoverDownloader::workers(), [paths, size = m_size, cancelled = m_cancelled] {
                QVector<QImage> images;
                for (const QString &path : paths) {
                    if (*cancelled)
                        break;
                    images.append(CoverPackageLoader::thumbnail(path, size));
                }
                return images;
            }));
    }
}

void ThumbnailDecoder::onBatchDone(const QStringList &paths, const QVector<QImage> &images)
{
    --m_running;
    QStringList ready;
    for (int i = 0; i < paths.size(); ++i) {
        const QString &path = paths.at(i);
        m_onTheirWay.remove(path);
        // value() gives a null image past the end, so a result shorter than the batch is not read
        // out of range.
        const QImage image = images.value(i);
        if (image.isNull()) {
            m_failed.insert(path);
            emit unreadable(path);
        } else {
            m_cache.insert(path, image);
            ready.append(path);
        }
    }
    if (!ready.isEmpty())
        emit decoded(ready);
    startBatches();
}
