#pragma once

#include <QCache>
#include <QImage>
#include <QString>

/**
 * Decoded thumbnails by file path, holding at most a byte budget of pixels: inserting past it
 * evicts the thumbnails least recently found or inserted. GUI thread only. Internal to the widget
 * kit.
 */
class ThumbnailCache
{
public:
    /** @p budgetBytes up to what an int holds: a few screens of thumbnails, never gigabytes. */
    explicit ThumbnailCache(qint64 budgetBytes);

    /** The thumbnail of @p path, null when it is not held; a hit counts as a use. */
    QImage find(const QString &path);
    /** Whether @p path is held, without counting as a use. */
    bool contains(const QString &path) const;
    /** Holds @p image for @p path, replacing any earlier one, then evicts down to the budget. */
    void insert(const QString &path, const QImage &image);
    void clear();

    /** Pixel bytes held, never above the budget once insert() returns. */
    qint64 bytes() const;
    int count() const;

private:
    // Costs are the images' bytes.
    QCache<QString, QImage> m_images;
};
