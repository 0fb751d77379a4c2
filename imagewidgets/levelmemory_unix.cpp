/*
 * Backs an image with an anonymous mapping that unmap() releases with the last QImage sharing it,
 * or with QImage's own memory if mapping fails.
 */
#include "levelmemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace {

void unmap(void *info)
{
    const auto *mapping = static_cast<const std::pair<void *, size_t> *>(info);
    munmap(mapping->first, mapping->second);
    delete mapping;
}

} // namespace

QImage LevelMemory::image(const QSize &size, QImage::Format format)
{
    // Widened before multiplying, so that a large size does not overflow int.
    const size_t bytes = size_t(size.width()) * 4 * size_t(size.height());
    void *data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data != MAP_FAILED) {
        QImage image(static_cast<uchar *>(data), size.width(), size.height(), format, unmap,
                     new std::pair<void *, size_t>(data, bytes));
        if (!image.isNull())
            return image;
        munmap(data, bytes);
    }
    return QImage(size, format);
}

void LevelMemory::giveBack(uchar *from, uchar *to)
{
    static const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    // Rounds inwards, keeping pages shared with neighbouring pixels: with 4096-byte pages, 5000 to
    // 13000 gives back 8192 to 12288.
    const quintptr first = (quintptr(from) + page - 1) / page * page;
    const quintptr last = quintptr(to) / page * page;
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
}
