#include "customgraphicspixmapitem.h"

#include "cropgeometry.h"
#include "previewshaper.h"

#include <QPainter>

namespace {

constexpr qreal kViewportCornerRadius = 5.0;
// Relative corner radius of the 16:9 window, in per cent of half the side.
constexpr qreal kWideWindowRadius = 16;
const QColor kShadeColor(35, 35, 35, 50);

// The clear window of each avatar type; an unknown type has none, so the whole viewport is
// shaded.
void setWindowOf(ShadeMask &shade, int avatarType)
{
    switch (avatarType) {
    case CircleAvatar:
        shade.setWindow(ShadeMask::Window::Ellipse);
        break;
    case SquareAvatar:
    case SquareCover:
        shade.setWindow(ShadeMask::Window::RoundedRect, PreviewShaper::kRoundedSquareRadius);
        break;
    case WideCover:
        shade.setWindow(ShadeMask::Window::RoundedRect, kWideWindowRadius);
        break;
    default:
        shade.setWindow(ShadeMask::Window::None);
        break;
    }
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
{
    setWindowOf(m_shade, m_avatarType);
}

CustomGraphicsPixmapItem::CustomGraphicsPixmapItem(const QPixmap &pixmap, QGraphicsItem *parent)
    : QGraphicsPixmapItem(parent)
{
    setWindowOf(m_shade, m_avatarType);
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
    setWindowOf(m_shade, m_avatarType);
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
    // From the reduced copy that still has at least one pixel for every viewport pixel: a
    // smooth draw of a large photo straight from its full size samples only a few of the
    // pixels it covers (it aliases) and reads them scattered over its whole memory.
    const PicturePyramid &levels = pyramid();
    const int index = levels.levelFor(source.size(), widget->size());
    if (index == 0) {
        viewportPainter.drawPixmap(QRectF(widget->rect()), picture, QRectF(source));
        return;
    }
    const double scale = 1.0 / (1 << index);
    // A level leaves out a last odd row or column; what the source reaches of it is stretched
    // over by a fraction of a pixel rather than left unpainted.
    const QRectF levelSource = QRectF(source.x() * scale, source.y() * scale,
                                      source.width() * scale, source.height() * scale)
                                   .intersected(QRectF(levels.level(index).rect()));
    viewportPainter.drawImage(QRectF(widget->rect()), levels.level(index), levelSource);
}

const PicturePyramid &CustomGraphicsPixmapItem::pyramid() const
{
    const QPixmap picture = pixmap();
    if (picture.cacheKey() != m_pyramidKey || m_pyramid.isNull() != picture.isNull()) {
        m_pyramid = PicturePyramid(picture.toImage());
        m_pyramidKey = picture.cacheKey();
    }
    return m_pyramid;
}

void CustomGraphicsPixmapItem::paintShade(QWidget *widget)
{
    const QRect rect = widget->rect();
    QPainter shadePainter(widget);
    shadePainter.setClipPath(viewportClip(rect), Qt::ReplaceClip);
    shadePainter.setRenderHint(QPainter::Antialiasing);
    shadePainter.setRenderHint(QPainter::SmoothPixmapTransform);

    shadePainter.fillPath(m_shade.path(rect), kShadeColor);
}
