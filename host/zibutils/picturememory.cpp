#include "picturememory.h"

#include <new>

// The portable path: pictures come from the heap.
QImage PictureMemory::image(const QSize &, QImage::Format)
{
    return {};
}

void PictureMemory::Release::operator()(uchar *memory) const
{
    delete[] memory;
}

PictureMemory::Scratch PictureMemory::scratch(size_t bytes)
{
    return Scratch(new (std::nothrow) uchar[bytes](), Release{bytes});
}
