#include "thumbnailcache.h"

ThumbnailCache::ThumbnailCache(qint64 budgetBytes)
    : m_budget(budgetBytes)
{}

QImage ThumbnailCache::find(const QString &path)
{
    const auto found = m_index.constFind(path);
    if (found == m_index.constEnd())
        return QImage();
    m_items.splice(m_items.begin(), m_items, found.value());
    return m_items.front().image;
}

bool ThumbnailCache::contains(const QString &path) const
{
    return m_index.contains(path);
}

void ThumbnailCache::insert(const QString &path, const QImage &image)
{
    const auto found = m_index.find(path);
    if (found != m_index.end()) {
        m_bytes -= found.value()->image.sizeInBytes();
        m_items.erase(found.value());
        m_index.erase(found);
    }
    if (image.isNull())
        return;
    m_items.push_front({path, image});
    m_index.insert(path, m_items.begin());
    m_bytes += image.sizeInBytes();
    evict();
}

void ThumbnailCache::clear()
{
    m_items.clear();
    m_index.clear();
    m_bytes = 0;
}

qint64 ThumbnailCache::bytes() const
{
    return m_bytes;
}

int ThumbnailCache::count() const
{
    return int(m_items.size());
}

void ThumbnailCache::evict()
{
    while (m_bytes > m_budget && !m_items.empty()) {
        const Item &last = m_items.back();
        m_bytes -= last.image.sizeInBytes();
        m_index.remove(last.path);
        m_items.pop_back();
    }
}
