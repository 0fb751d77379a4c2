#include "customgraphicspixmapitem.h"

#include "cropgeometry.h"

#include <QPainter>

namespace {

constexpr qreal kViewportCornerRadius = 5.0;
const QColor kShadeColor(35, 35, 35, 50);

// The clear window of each avatar type, built on the viewport's rectangle; an unknown type has
// none, so the whole viewport is shaded.
QPainterPath windowPath(int avatarType, const QRectF &rect)
{
    QPainterPath path;
    switch (avatarType) {
    case CircleAvatar:
        path.addEllipse(rect);
        break;
    case SquareAvatar:
    case SquareCover:
        path.addRoundedRect(rect, 20, 20, Qt::RelativeSize);
        break;
    case WideCover:
        path.addRoundedRect(rect, 16, 16, Qt::RelativeSize);
        break;
    default:
        break;
    }
    return path;
}

QPainterPath viewportClip(const QRect &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, kViewportCornerRadius, kViewportCornerRadius, Qt::AbsoluteSize);
    return path;
}

} // namespace

CustomGraphicsPixmapItem::CustomGraphicsPixmapItem(QGraphicsItem *parent)
    : QGraphicsPixmapItem(parent)
{}

CustomGraphicsPixmapItem::CustomGraphicsPixmapItem(const QPixmap &pixmap, QGraphicsItem *parent)
    : QGraphicsPixmapItem(parent)
{
    setPixmap(pixmap);
}

CustomGraphicsPixmapItem::~CustomGraphicsPixmapItem() = default;

void CustomGraphicsPixmapItem::setPixmap(const QPixmap &pixmap)
{
    if (pixmap.devicePixelRatio() == 1.0) {
        QGraphicsPixmapItem::setPixmap(pixmap);
        return;
    }
    // A ratio of 2 would make the item half the scene rectangle: the crop window would show
    // white where the crop result still has picture.
    QPixmap ownPixels = pixmap;
    ownPixels.setDevicePixelRatio(1.0);
    QGraphicsPixmapItem::setPixmap(ownPixels);
}

void CustomGraphicsPixmapItem::setAvatarType(AvatarType type)
{
    if (m_avatarType == type)
        return;
    m_avatarType = type;
    // The cached window was built for the old shape; the next repaint builds the new one.
    m_maskPath = QPainterPath();
}

void CustomGraphicsPixmapItem::setGraphicsView(QPointer<QGraphicsView> view)
{
    m_graphicsView = view;
}

void CustomGraphicsPixmapItem::setMaskVisible(bool visible)
{
    m_maskVisible = visible;
}

void CustomGraphicsPixmapItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                                     QWidget *widget)
{
    if (m_graphicsView)
        paintPicture(widget);
    else
        QGraphicsPixmapItem::paint(painter, option, widget);

    if (widget && m_maskVisible)
        paintShade(widget);
}

void CustomGraphicsPixmapItem::paintPicture(QWidget *widget) const
{
    if (!widget)
        return;
    const QPixmap picture = pixmap();
    const QRect source = CropGeometry::sourceRect(m_graphicsView, picture);
    if (source.isEmpty())
        return;

    // Drawn in viewport coordinates with a painter of our own: the whole viewport is the crop
    // frame, whatever the scene painter's transform and exposed area.
    QPainter viewportPainter(widget);
    viewportPainter.setRenderHint(QPainter::Antialiasing);
    viewportPainter.setRenderHint(QPainter::SmoothPixmapTransform);
    viewportPainter.setClipPath(viewportClip(widget->rect()), Qt::ReplaceClip);
    // Straight from the full picture: copying the source rectangle out first would cost a
    // picture-sized allocation and copy on every repaint of a drag.
    viewportPainter.drawPixmap(QRectF(widget->rect()), picture, QRectF(source));
}

void CustomGraphicsPixmapItem::paintShade(QWidget *widget)
{
    const QRect rect = widget->rect();
    QPainter shadePainter(widget);
    shadePainter.setClipPath(viewportClip(rect), Qt::ReplaceClip);
    shadePainter.setRenderHint(QPainter::Antialiasing);
    shadePainter.setRenderHint(QPainter::SmoothPixmapTransform);

    // The paths are worth keeping: the shade is repainted on every step of a drag.
    if (m_maskPath.isEmpty() || rect != m_maskRect) {
        m_outerPath = QPainterPath();
        m_innerPath = QPainterPath();
        m_outerPath.addRect(rect);
        m_innerPath = windowPath(m_avatarType, QRectF(rect));
        m_maskPath = m_outerPath.subtracted(m_innerPath);
        m_maskRect = rect;
    }
    shadePainter.fillPath(m_maskPath, kShadeColor);
}
