#pragma once

#include "alpharuns.h"

#include <QImage>
#include <QPainterPath>
#include <QRgb>
#include <QSize>

#include <vector>

/**
 * How a clip to a path covers each device pixel of an image, found once by drawing through the
 * clip and kept: the one way rounded corners are cut here. Applying it to a picture of the
 * image's size gives what drawing that picture through the clip gives, pixel for pixel, without a
 * painter, a rasterised clip or any work on the pixels that the clip covers fully.
 */
class CoverageMask
{
public:
    /** How the clip's edges are drawn: as an antialiased painter draws them, or as a plain one. */
    enum class Edges { Antialiased, Aliased };

    CoverageMask() = default;
    /** The coverage of @p clip over an image of @p size device pixels (clip in those pixels). */
    CoverageMask(const QSize &size, const QPainterPath &clip, Edges edges = Edges::Antialiased);

    QSize size() const { return m_size; }
    bool isNull() const { return m_size.isEmpty(); }

    /** Whether the clip covers some pixel in part; never with Edges::Aliased. */
    bool coversInPart() const;

    /** The runs of pixels the clip leaves out entirely, row by row from the top. */
    std::vector<AlphaRuns::Run> uncoveredRuns() const;

    /**
     * Cuts the clip out of @p image in place, which must have size() and be premultiplied
     * ARGB32: each pixel the clip does not cover fully becomes the pixel times its coverage plus
     * @p ground (premultiplied) times the rest, as drawing @p image through the clip onto
     * @p ground would give it. Any other size or format is left alone.
     */
    void cut(QImage &image, QRgb ground) const;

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
