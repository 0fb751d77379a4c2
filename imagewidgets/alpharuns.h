#pragma once

#include <QImage>

#include <vector>

/**
 * The pixels of a 32-bit image with alpha that a mask or shade operation has to touch, as runs
 * along its rows: found once per image, they let the operation skip everything else.
 */
class AlphaRuns
{
public:
    /** Pixels left (inclusive) to right (exclusive) of row y, in the image's device pixels. */
    struct Run
    {
        int y;
        int left;
        int right;
    };

    /**
     * The runs of @p image's pixels whose alpha is anything but @p alpha, row by row from the
     * top and left to right within a row. @p image must be ARGB32 or premultiplied ARGB32.
     */
    static std::vector<Run> whereAlphaIsNot(const QImage &image, int alpha);
};
