#pragma once

#include <QImage>
#include <QSize>

/**
 * Memory of its own for a large picture the loader decodes into, where the system has a faster
 * way to provide it than the heap: on Linux, huge pages faulted in by all usable CPUs at once,
 * which takes a good part off opening a 12 to 48 MP photo. Elsewhere there is none, and the
 * caller makes a plain image.
 */
class PictureMemory
{
public:
    /**
     * An image of @p size and @p format in zero-filled memory of its own; a null image for a
     * picture too small to gain from it (a freed one's heap memory comes back already faulted
     * in), or where the system has no such memory.
     */
    static QImage image(const QSize &size, QImage::Format format);
};
