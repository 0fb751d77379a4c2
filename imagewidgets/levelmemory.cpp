/*
 * Uses ordinary QImage memory, of which giveBack() can release no part.
 */
#include "levelmemory.h"

QImage LevelMemory::image(const QSize &size, QImage::Format format)
{
    return QImage(size, format);
}

void LevelMemory::giveBack(uchar *, uchar *) {}
