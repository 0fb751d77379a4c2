#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <memory>

/**
 * Memory of its own for a large picture the loader decodes into, where the system has a faster
 * way to provide it than the heap: on Linux, huge pages faulted in by all usable CPUs at once,
 * which takes a good part off opening a 12 to 48 MP photo. Elsewhere there is none, and the
 * caller makes a plain image.
 *
 * Also the working memory of a decode that the system is to have back the moment the decode
 * ends, on whichever thread it runs.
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

    /** Gives scratch() memory back: a mapping goes by its size in bytes. */
    struct Release
    {
        size_t bytes = 0;
        void operator()(uchar *memory) const;
    };
    using Scratch = std::unique_ptr<uchar[], Release>;

    /**
     * @p bytes of zero-filled memory, given back to the system as it is freed: on Linux a
     * mapping of its own. A pool thread's heap would keep the freed pages resident for that
     * thread alone, beside everything the GUI thread allocates afterwards. Elsewhere the heap's.
     * Null where the system has not @p bytes to give.
     */
    static Scratch scratch(size_t bytes);
};
