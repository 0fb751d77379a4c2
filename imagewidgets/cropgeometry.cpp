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
    return roundedEdges(view->mapToScene(visible).boundingRect());
}

QRect CropGeometry::roundedEdges(const QRectF &rect)
{
    return QRect(QPoint(qRound(rect.left()), qRound(rect.top())),
                 QPoint(qRound(rect.right()) - 1, qRound(rect.bottom()) - 1));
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
    // Near the fitted scale the crop is almost the whole picture: copying it would double the
    // memory of a large photo and cost a full pass over it on every zoom step. An empty source
    // gives a null pixmap.
    return sharedPart(picture, sourceRect(view, picture));
}

QPixmap CropGeometry::sharedPart(const QPixmap &picture, const QRect &rect)
{
    // The whole picture (a hidden view, every camera frame) is the picture itself.
    if (rect == picture.rect())
        return picture;
    // No conversion either: the pixmap keeps the shared part as it is.
    return QPixmap::fromImage(sharedPart(picture.toImage(), rect), Qt::NoFormatConversion);
}

namespace {

void releaseShared(void *image)
{
    delete static_cast<QImage *>(image);
}

} // namespace

QImage CropGeometry::sharedPart(const QImage &image, const QRect &rect)
{
    if (rect.isEmpty() || !image.rect().contains(rect))
        return QImage();
    if (rect == image.rect())
        return image;
    // Pixels of under a byte do not start on a byte of their own.
    if (image.depth() < 8)
        return image.copy(rect);
    const uchar *first = image.constScanLine(rect.y()) + rect.x() * (image.depth() / 8);
    // The const buffer makes the part read-only; the copy of the image it holds keeps the
    // pixels alive as long as the part (or anything sharing it) is.
    QImage part(first, rect.width(), rect.height(), image.bytesPerLine(), image.format(),
                releaseShared, new QImage(image));
    // Both setters detach, which copies a read-only image: only for the rare pictures that
    // need them (indexed colours, a high-density picture).
    if (!image.colorTable().isEmpty())
        part.setColorTable(image.colorTable());
    part.setDevicePixelRatio(image.devicePixelRatio());
    return part;
}

QRect CropGeometry::sharedRect(const QImage &part, const QImage &image)
{
    if (part.isNull() || image.isNull() || part.format() != image.format() ||
        part.bytesPerLine() != image.bytesPerLine() || image.depth() < 8)
        return QRect();
    // Both are alive, so a part whose first pixel lies in the image's memory is a view into it.
    const qptrdiff offset = part.constBits() - image.constBits();
    if (offset < 0 || offset >= qptrdiff(image.sizeInBytes()))
        return QRect();
    const int line = image.bytesPerLine();
    const QRect rect(int(offset % line) / (image.depth() / 8), int(offset / line), part.width(),
                     part.height());
    return image.rect().contains(rect) ? rect : QRect();
}
