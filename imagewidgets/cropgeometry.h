#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>

class QGraphicsView;

/**
 * The crop chain shared by both crop views and by the picture item's painting, so that what
 * the crop window shows and what the owner crops are always the same picture pixels.
 *
 * The views are expected to hold the picture alone at the scene origin with no item transform,
 * so scene coordinates are picture pixel coordinates.
 */
class CropGeometry
{
public:
    /**
     * The rectangle of scene (picture) pixels that @p view shows: the bounding rectangle of the
     * visible region of the view widget and its viewport, in the view's own coordinates (its
     * frame included), mapped to the scene through the current scroll position and transform,
     * bounded and its edges rounded (roundedEdges()). Empty when the view is null or not visible
     * (hidden, or not yet shown).
     */
    static QRect visibleSceneRect(const QGraphicsView *view);

    /**
     * @p rect in whole pixels, each edge rounded to the nearest one: the pixels a window of
     * those edges shows. Not QRectF::toRect(), which since Qt 6 rounds the size apart from the
     * edges and may take a pixel row more than the window shows.
     */
    static QRect roundedEdges(const QRectF &rect);

    /**
     * The part of @p picture that a crop through @p view takes, in picture pixels: the visible
     * scene rectangle clipped to the picture, or the whole picture where the view shows nothing
     * (hidden view). Empty for a null picture or when the view shows no pixel of the picture.
     */
    static QRect sourceRect(const QGraphicsView *view, const QPixmap &picture);

    /**
     * The crop result: sourceRect() of @p picture, in the picture's own pixels and never
     * scaled. It shares the picture's pixels rather than copying them (see sharedPart()). A null
     * pixmap when sourceRect() is empty (null picture included).
     */
    static QPixmap crop(const QGraphicsView *view, const QPixmap &picture);

    /**
     * The pixels of @p rect (inside @p image) as an image of their own that shares @p image's
     * memory and keeps it alive: no copy is made (but for formats of under 8 bits a pixel, which
     * are copied). It is read-only: anything that writes to it
     * gets a private copy first, so @p image never changes through it. A null image for an
     * empty or outside rectangle.
     */
    static QImage sharedPart(const QImage &image, const QRect &rect);

    /**
     * @p rect (inside @p picture) of @p picture, sharing its pixels as sharedPart() does:
     * @p picture itself for its whole rectangle, a null pixmap for an empty or outside one.
     */
    static QPixmap sharedPart(const QPixmap &picture, const QRect &rect);

    /**
     * The rectangle of @p image whose pixels @p part shares (as sharedPart() or crop() made
     * it), the whole rectangle for @p image itself; empty when @p part holds pixels of its own.
     */
    static QRect sharedRect(const QImage &part, const QImage &image);
};
