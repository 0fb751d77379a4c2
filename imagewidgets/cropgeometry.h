#pragma once

#include "avatarkit_export.h"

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
class AVATARKIT_EXPORT CropGeometry
{
public:
    /**
     * The rectangle of scene (picture) pixels that @p view shows: the bounding rectangle of the
     * visible region of the view widget and its viewport, in the view's own coordinates (its
     * frame included), mapped to the scene through the current scroll position and transform,
     * bounded and rounded to integers. Empty when the view is null or not visible (hidden, or
     * not yet shown).
     */
    static QRect visibleSceneRect(const QGraphicsView *view);

    /**
     * The part of @p picture that a crop through @p view takes, in picture pixels: the visible
     * scene rectangle clipped to the picture, or the whole picture where the view shows nothing
     * (hidden view). Empty for a null picture or when the view shows no pixel of the picture.
     */
    static QRect sourceRect(const QGraphicsView *view, const QPixmap &picture);

    /**
     * The crop result: a copy of sourceRect() out of @p picture, in the picture's own pixels and
     * never scaled. A null pixmap when sourceRect() is empty (null picture included).
     */
    static QPixmap crop(const QGraphicsView *view, const QPixmap &picture);
};
