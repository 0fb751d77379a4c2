#pragma once

#include <QImage>
#include <QSize>

/**
 * Memory for a large reduced copy of a picture that is made only where it is read, and whose
 * parts go back to the system when nothing draws them any more: on Unix a mapping of its own,
 * whose untouched pages take no memory, where the heap might hand out pages it already holds.
 * Elsewhere a plain image, which keeps every page it is given.
 */
class LevelMemory
{
public:
    /**
     * An image of @p size and 32-bit @p format whose pixels are unset until written; null where
     * there is no memory.
     */
    static QImage image(const QSize &size, QImage::Format format);
    /**
     * Gives back the whole pages within [@p from, @p to) of an image(); their pixels are unset
     * afterwards. Does nothing where the system cannot take memory back.
     */
    static void giveBack(uchar *from, uchar *to);
};
