#pragma once

#include "alpharuns.h"

#include <QImage>
#include <QPainterPath>
#include <QRgb>
#include <QSize>

#include <vector>

/**
 * How an antialiased clip to a path covers each device pixel of an image, found once by
 * drawing through the clip and kept: applying it to a picture of the image's size gives what
 * drawing that picture through the clip onto a transparent image gives, pixel for pixel, without
 * a painter, a rasterised clip or any work on the pixels that the clip covers fully.
 */
class CoverageMask
{
public:
    CoverageMask() = default;
    /** The coverage of @p clip over an image of @p size device pixels (clip in those pixels). */
    CoverageMask(const QSize &size, const QPainterPath &clip);

    QSize size() const { return m_size; }
    bool isNull() const { return m_size.isEmpty(); }

    /**
     * @p picture, which must have size(), as a premultiplied ARGB32 image with each pixel scaled
     * by its coverage and nothing outside the clip. Any other size gives a null image.
     */
    QImage apply(const QImage &picture) const;

    /** A premultiplied pixel times @p coverage (0 to 255), rounded as the painter rounds it. */
    static QRgb scaled(QRgb pixel, uint coverage)
    {
        uint t = (pixel & 0xff00ff) * coverage;
        t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        uint x = ((pixel >> 8) & 0xff00ff) * coverage;
        x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
        return x | t;
    }

private:
    QSize m_size;
    // The pixels that the clip covers less than fully, and their coverages, run after run.
    std::vector<AlphaRuns::Run> m_runs;
    std::vector<uchar> m_coverage;
};
