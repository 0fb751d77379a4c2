#include "cropgeometry.h"

#include <QGraphicsView>

QRect CropGeometry::visibleSceneRect(const QGraphicsView *view)
{
    if (!view)
        return QRect();
    // The view's own coordinates, frame included: with side borders the crop is a frame's
    // width wider than the viewport, and the picture item squeezes the same rectangle into the
    // viewport, so the window still shows exactly the crop. The view's visible region leaves
    // out its opaque viewport, which would make a frameless view look hidden and crop the whole
    // picture; the viewport's own visible region puts it back.
    QRegion region = view->visibleRegion();
    if (const QWidget *viewport = view->viewport())
        region += viewport->visibleRegion().translated(viewport->pos());
    const QRect visible = region.boundingRect();
    if (visible.isEmpty())
        return QRect();
    return view->mapToScene(visible).boundingRect().toRect();
}

QRect CropGeometry::sourceRect(const QGraphicsView *view, const QPixmap &picture)
{
    if (picture.isNull())
        return QRect();
    const QRect whole = picture.rect();
    const QRect visible = visibleSceneRect(view);
    // A hidden view (camera and library steps) crops nothing away.
    return visible.isEmpty() ? whole : visible.intersected(whole);
}

QPixmap CropGeometry::crop(const QGraphicsView *view, const QPixmap &picture)
{
    const QRect source = sourceRect(view, picture);
    // QPixmap::copy reads an empty rectangle as "everything", so it must not see one.
    if (source.isEmpty())
        return QPixmap();
    // The whole picture (a hidden view, every camera frame) is shared, not copied.
    if (source == picture.rect())
        return picture;
    return picture.copy(source);
}
