#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QVector>

#include <memory>

/**
 * Reduced copies of a picture, each level half the size of the one before (2 × 2 pixels
 * averaged into one), built once per picture as photo viewers keep them, so that previews and
 * the crop view's repaints of a large photo read a few hundred thousand pixels instead of its
 * millions.
 *
 * Level 0 is the picture itself, shared, not copied; the levels below take a third of its
 * memory together, three quarters of that level 1 alone. Level 1 is therefore made a band of
 * rows at a time as reads reach it, in a mapping of its own whose untouched rows take no memory,
 * and what a view no longer draws goes back: a view at the fit and the levels below never need
 * it, and a view zoomed far enough to draw from it shows only a part of it. Levels stop once a
 * side falls under 64 pixels. Pixel (x, y) of level k covers picture pixels [x·2^k, (x+1)·2^k)
 * in each direction; a last odd row or column is left out of the level below.
 */
class PicturePyramid
{
public:
    PicturePyramid() = default;
    /** Builds the levels of @p picture, spreading the work over the machine's cores. */
    explicit PicturePyramid(const QImage &picture);

    bool isNull() const { return m_levels.isEmpty(); }
    int levelCount() const { return m_levels.size(); }
    /** Level @p index, all of it made and kept from then on; 0 is the picture. */
    const QImage &level(int index) const;
    /**
     * Level @p index for a view that draws @p part of it (level pixels) now, on the thread that
     * made the pyramid: the rows the draw's samples reach are made; those of level 1 that the
     * view does not draw and no read by reduced() or averaged() holds go back. What is handed
     * out stays until the next call. Called on every draw, also of another level.
     */
    const QImage &drawnPart(int index, const QRect &part) const;
    QSize levelSize(int index) const { return m_levels.at(index).size(); }
    /** How many rows of level @p index hold made pixels now, in part or whole. */
    int madeRows(int index) const;

    /**
     * The deepest level on which @p source (picture pixels) still spans at least @p minimum
     * pixels in both directions; 0 when none below the picture does.
     */
    int levelFor(const QSizeF &source, const QSizeF &minimum) const;
    /** @p source (picture pixels) on level @p index, rounded to its pixels, inside the level. */
    QRect levelRect(int index, const QRect &source) const;

    /**
     * @p source (picture pixels) scaled to exactly @p size by area averaging, read from a level
     * on which it still spans at least twice @p size, so the result stays within a fraction of
     * a grey level of averaging the picture itself. A null image for a null pyramid, an empty
     * size or a source outside the picture.
     */
    QImage reduced(const QRect &source, const QSize &size) const;

    /**
     * @p source (picture pixels) scaled to exactly @p size by area averaging, read from the
     * deepest level on which it still spans at least @p size: each pixel of the result is the
     * mean of the picture's pixels under it, the source's edges counted to the fraction of a
     * level pixel, so it stays within a grey level or two of averaging the picture itself
     * wherever the source lies. A null image as for reduced().
     */
    QImage averaged(const QRect &source, const QSize &size) const;

    /**
     * @p picture at half its size, each pixel the rounded mean of 2 × 2 of its own (a last odd
     * row or column left out), as level 1 is made, on the calling thread alone; RGB32 stays
     * RGB32, any other format comes back premultiplied ARGB32. A null image for a picture under
     * 2 × 2 pixels.
     */
    static QImage halved(const QImage &picture);

private:
    struct LazyLevel;
    class PartRead;

    QVector<QImage> m_levels;
    // Level 1's rows made so far; shared by copies, which may read it from other threads.
    std::shared_ptr<LazyLevel> m_lazy;
};
