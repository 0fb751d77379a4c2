#pragma once

#include "alpharuns.h"
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QVector>

#include <vector>

/**
 * The translucent shade of a crop window or camera image: a rectangle less a clear window,
 * kept between repaints. Building it subtracts two paths, which is worth avoiding on every
 * step of a drag and every camera frame.
 */
class ShadeMask
{
public:
    /** The clear window's shape within the rectangle. */
    enum class Window {
        None,        ///< no window: the whole rectangle is shaded
        Ellipse,     ///< the ellipse inscribed in the rectangle
        RoundedRect, ///< the rectangle with relative corner radius (per cent of half the side)
    };

    /** Chooses the window; the next path() builds the shade again. */
    void setWindow(Window window, qreal relativeRadius = 0);

    /** The shaded area for @p rect: @p rect less the window, rebuilt only when either changed. */
    const QPainterPath &path(const QRect &rect);

    /**
     * path(@p rect) filled with @p colour, antialiased, on an otherwise transparent premultiplied
     * image of device pixel ratio @p ratio, kept until any of them changes. Drawn at the
     * rectangle's top left corner it gives the pixels that filling the path there gives, without
     * rasterising the path for every repaint.
     */
    const QImage &image(const QRect &rect, const QColor &colour, qreal ratio);

    /** A row's pixels of the image from left to right (exclusive) that hold shade. */
    using Run = AlphaRuns::Run;
    /**
     * Every pixel of the last image() that holds any shade, as runs along its rows, in its device
     * pixels: laying the shade needs to touch nothing else. Empty before the first image().
     */
    const std::vector<Run> &runs() const { return m_runs; }
    /**
     * The same pixels covered by a few rectangles of the last image(), each a band of rows
     * high: drawing the image's parts within them gives what drawing the whole image gives, as
     * the rest of it is fully transparent.
     */
    const QVector<QRect> &parts() const { return m_parts; }

private:
    void findRuns();

    Window m_window = Window::None;
    qreal m_radius = 0;
    QPainterPath m_maskPath;  // the shaded area, m_outerPath minus m_innerPath
    QPainterPath m_outerPath; // the rectangle
    QPainterPath m_innerPath; // the clear window
    QRect m_maskRect;         // the rectangle the paths were built for
    QImage m_image;           // the filled shade; null when not drawn yet
    QRect m_imageRect;
    QColor m_imageColour;
    std::vector<Run> m_runs;
    QVector<QRect> m_parts;
};
