/*
 * Maps file paths to images in a QCache whose costs are byte counts, so that its own eviction
 * enforces the budget.
 */
#include "thumbnailcache.h"

#include <algorithm>
#include <limits>

namespace {

int cost(qint64 bytes)
{
    // Costs are ints: 3,000,000,000 bytes is capped at 2,147,483,647 instead of wrapping to a
    // negative cost.
    return int(std::min<qint64>(bytes, std::numeric_limits<int>::max()));
}

} // namespace

ThumbnailCache::ThumbnailCache(qint64 budgetBytes)
    : m_images(cost(budgetBytes))
{}

QImage ThumbnailCache::find(const QString &path)
{
    const QImage *image = m_images.object(path);
    return image ? *image : QImage();
}

bool ThumbnailCache::contains(const QString &path) const
{
    return m_images.contains(path);
}

void ThumbnailCache::insert(const QString &path, const QImage &image)
{
    // A held null image would look like a miss in find(), so it only drops the earlier entry.
    if (image.isNull()) {
        m_images.remove(path);
        return;
    }
    // Replaces the earlier one; one larger than the whole budget is not kept at all.
    m_images.insert(path, new QImage(image), cost(image.sizeInBytes()));
}

void ThumbnailCache::clear()
{
    m_images.clear();
}

qint64 ThumbnailCache::bytes() const
{
    return m_images.totalCost();
}

int ThumbnailCache::count() const
{
    return m_images.count();
}
