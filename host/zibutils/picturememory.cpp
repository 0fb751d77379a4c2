#include "picturememory.h"

#include <new>

// The portable path: pictures come from the heap.
QImage PictureMemory::image(const QSize &, QImage::Format)
{
    return {};
}

std::shared_ptr<uchar[]> PictureMemory::scratch(size_t bytes)
{
    return std::shared_ptr<uchar[]>(new (std::nothrow) uchar[bytes]());
}
