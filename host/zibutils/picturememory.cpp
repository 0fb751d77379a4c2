#include "picturememory.h"

// The portable path: pictures come from the heap.
QImage PictureMemory::image(const QSize &, QImage::Format)
{
    return {};
}
