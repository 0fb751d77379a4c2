#include "picturememory.h"

#include "workerpool.h"

#include <utility>

#include <sys/mman.h>

namespace {

constexpr size_t kHugePage = 2 * 1024 * 1024;

// Up to the C library's largest mapping threshold a freed picture's memory is kept and handed
// out again already faulted in, which fresh pages can never beat.
constexpr size_t kReusedBelow = 32 * 1024 * 1024;

void unmapPicture(void *info)
{
    const auto *mapping = static_cast<const std::pair<void *, size_t> *>(info);
    munmap(mapping->first, mapping->second);
    delete mapping;
}

} // namespace

QImage PictureMemory::image(const QSize &size, QImage::Format format)
{
    // Faulting in a 48 MP picture 4 KiB at a time, zeroing each page on the decoding thread,
    // costs as long as a good part of decoding it.
    const int depth = QImage(1, 1, format).depth();
    const qsizetype line = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
    const size_t bytes = size_t(line) * size_t(qMax(0, size.height()));
    if (depth < 8 || bytes < kReusedBelow)
        return {};
    const size_t mapped = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void *memory =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return {};
    madvise(memory, mapped, MADV_HUGEPAGE);
    auto *first = static_cast<uchar *>(memory);
    WorkerPool::forRanges(int(mapped / kHugePage), 1, [first](int from, int to) {
        for (int page = from; page < to; ++page)
            first[size_t(page) * kHugePage] = 0;
    });
    return QImage(first, size.width(), size.height(), line, format, unmapPicture,
                  new std::pair<void *, size_t>(memory, mapped));
}

void PictureMemory::Release::operator()(uchar *memory) const
{
    munmap(memory, bytes);
}

PictureMemory::Scratch PictureMemory::scratch(size_t bytes)
{
    void *memory = bytes == 0 ? MAP_FAILED
                              : mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return {};
    return Scratch(static_cast<uchar *>(memory), Release{bytes});
}
