#include "customgraphicspixmapitem.h"

#include "coveragemask.h"
#include "cropgeometry.h"
#include "pictureturn.h"
#include "previewshaper.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr qreal kViewportCornerRadius = 5.0;
// Relative corner radius of the 16:9 window, in per cent of half the side.
constexpr qreal kWideWindowRadius = 16;
const QColor kShadeColor(35, 35, 35, 50);
// Rows of the frame filled at once: few enough that Qt 6 keeps the fill on the GUI thread.
constexpr int kBandRows = 64;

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
    } else {
        // A ratio of 2 would make the item half the scene rectangle: the crop window would show
        // white where the crop result still has picture.
        QPixmap ownPixels = pixmap;
        ownPixels.setDevicePixelRatio(1.0);
        QGraphicsPixmapItem::setPixmap(ownPixels);
    }
    updateViewportOpacity();
}

void CustomGraphicsPixmapItem::setBackdrop(const QColor &colour)
{
    m_backdrop = colour.isValid() ? colour.toRgb() : QColor();
    m_backdrop.setAlpha(m_backdrop.isValid() ? 255 : 0);
    updateViewportOpacity();
}

void CustomGraphicsPixmapItem::updateViewportOpacity()
{
    if (!m_graphicsView)
        return;
    // Opaque only while a frame covers the viewport: an empty view shows what is behind it.
    const bool opaque = m_backdrop.isValid() && !pixmap().isNull();
    QWidget *viewport = m_graphicsView->viewport();
    viewport->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    viewport->setAutoFillBackground(!opaque);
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
    updateViewportOpacity();
}

void CustomGraphicsPixmapItem::setMaskVisible(bool visible)
{
    m_maskVisible = visible;
}

void CustomGraphicsPixmapItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                                     QWidget *widget)
{
    if (m_graphicsView) {
        if (widget)
            paintFrame(*painter, widget);
        return;
    }
    QGraphicsPixmapItem::paint(painter, option, widget);
    if (widget && m_maskVisible)
        paintShade(widget);
}

void CustomGraphicsPixmapItem::paintFrame(QPainter &painter, QWidget *widget)
{
    // The view's own painter on the viewport, in viewport pixels: one of our own would be begun
    // on every repaint, a drag's included. The view does not save the painter's state around
    // the item (its owner turns that off); the transform changed here is set anew by the scene
    // before each item.
    painter.setWorldTransform(QTransform());
    const QPixmap picture = pixmap();
    const QRect source = CropGeometry::sourceRect(m_graphicsView, picture);
    if (source.isEmpty()) {
        // A picture given to the base class directly may be null while the viewport is still
        // marked opaque; nothing behind it is drawn then.
        if (widget->testAttribute(Qt::WA_OpaquePaintEvent))
            painter.fillRect(widget->rect(), m_backdrop.isValid() ? m_backdrop : Qt::white);
        if (m_maskVisible)
            paintShade(widget);
        return;
    }
    const QRect rect = widget->rect();
    // The viewport is drawn from a frame of its own size: the picture stretched over it, the
    // shade laid on it and the rounded corners cut into its alpha (or blended on the backdrop),
    // then put on the viewport in one draw. Clipping every draw to a rounded path and filling the
    // shade's path on each repaint cost more than the picture itself; an unchanged view reuses the
    // frame whole.
    const int quarters = PictureTurn::quartersOf(m_graphicsView);
    const FrameKey key{picture.cacheKey(), source,       rect.size(),       m_maskVisible,
                       m_avatarType,       m_backdrop.rgba(), quarters};
    if (!(key == m_frameKey) || m_frame.size() != rect.size()) {
        if (m_frame.size() != rect.size())
            m_frame = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
        else
            m_frame.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        // The picture covers the whole frame; only where it may be transparent does the ground
        // beneath it matter. On the backdrop, those parts show it as they showed the widgets
        // behind a transparent frame.
        if (picture.hasAlphaChannel())
            m_frame.fill(m_backdrop.isValid() ? m_backdrop : QColor(Qt::transparent));
        QPainter framePainter(&m_frame);
        framePainter.setRenderHint(QPainter::Antialiasing);
        framePainter.setRenderHint(QPainter::SmoothPixmapTransform);
        // In bands of rows, each clipped to its own: a fill of more rows at once is split by
        // Qt 6 over its GUI thread pool, and waiting for those threads cost more than the draw
        // (on two cores, up to twice the draw, varying from run to run).
        const PictureDraw draw = planPicture(source, rect, quarters);
        for (int top = 0; top < rect.height(); top += kBandRows) {
            framePainter.resetTransform();
            framePainter.setClipRect(
                QRect(0, top, rect.width(), std::min(kBandRows, rect.height() - top)));
            drawPicture(framePainter, picture, draw);
        }
        framePainter.end();
        if (m_maskVisible)
            layShade(m_frame);
        cutCorners(m_frame);
        // A frame with its corners on the backdrop covers every pixel. Said so by its format,
        // it is put on the window's opaque surface as a copy of its lines; as a premultiplied
        // image it would be converted pixel by pixel, even in Source mode, at about a quarter of
        // a moved repaint.
        if (m_backdrop.isValid())
            m_frame.reinterpretAsFormat(QImage::Format_RGB32);
        m_frameKey = key;
    }
    painter.drawImage(0, 0, m_frame);
    // The turn button's look goes on here, with the same painter, rather than in a paint of
    // its own (see TurnButton); not into the frame, which its hover and press would redraw.
    PictureTurn::paintButtonOver(m_graphicsView, painter);
}

CustomGraphicsPixmapItem::PictureDraw
CustomGraphicsPixmapItem::planPicture(const QRect &source, const QRect &rect, int quarters) const
{
    // A turned view shows the unturned source turned: the painter turns about the frame's
    // middle, and the source is drawn over the frame's rectangle turned back.
    PictureDraw draw;
    draw.quarters = quarters;
    draw.target = QRectF(rect);
    if (quarters != 0) {
        draw.centre = draw.target.center();
        const QSizeF turned = PictureTurn::turnedSize(draw.target.size(), quarters);
        draw.target = QRectF(QPointF(-turned.width() / 2, -turned.height() / 2), turned);
    }
    // From the reduced copy that still has at least one pixel for every viewport pixel: a
    // smooth draw of a large photo straight from its full size samples only a few of the
    // pixels it covers (it aliases) and reads them scattered over its whole memory.
    const PicturePyramid &levels = pyramid();
    const int index = levels.levelFor(source.size(), draw.target.size().toSize());
    if (index == 0) {
        // Level 1's rows go back while the view draws from the picture.
        levels.drawnPart(0, source);
        draw.source = QRectF(source);
        return draw;
    }
    const double scale = 1.0 / (1 << index);
    // A level leaves out a last odd row or column; what the source reaches of it is stretched
    // over by a fraction of a pixel rather than left unpainted.
    draw.source = QRectF(source.x() * scale, source.y() * scale, source.width() * scale,
                         source.height() * scale)
                      .intersected(QRectF(QPointF(), levels.levelSize(index)));
    draw.level = &levels.drawnPart(index, draw.source.toAlignedRect());
    return draw;
}

void CustomGraphicsPixmapItem::drawPicture(QPainter &painter, const QPixmap &picture,
                                           const PictureDraw &draw) const
{
    if (draw.quarters != 0) {
        painter.translate(draw.centre);
        painter.setTransform(PictureTurn::rotation(draw.quarters), true);
    }
    if (draw.level)
        painter.drawImage(draw.target, *draw.level, draw.source);
    else
        painter.drawPixmap(draw.target, picture, draw.source);
}

void CustomGraphicsPixmapItem::layShade(QImage &frame)
{
    const QImage &shade = m_shade.image(frame.rect(), kShadeColor, 1.0);
    // The shade laid over the frame as a painter would (premultiplied source over), but only on
    // the runs that hold shade: a window that leaves only the corners shaded costs next to
    // nothing, where blending the whole shade image cost a third of drawing the picture.
    for (const ShadeMask::Run &run : m_shade.runs()) {
        const auto *shadeLine = reinterpret_cast<const QRgb *>(shade.constScanLine(run.y));
        auto *line = reinterpret_cast<QRgb *>(frame.scanLine(run.y));
        for (int x = run.left; x < run.right; ++x)
            line[x] = shadeLine[x] + CoverageMask::scaled(line[x], 255 - qAlpha(shadeLine[x]));
    }
}

void CustomGraphicsPixmapItem::cutCorners(QImage &frame)
{
    // The rounded viewport rectangle cut as a clip to it would cut it, over the backdrop
    // (transparent when none is set).
    if (m_cornerMask.size() != frame.size())
        m_cornerMask = CoverageMask(frame.size(), viewportClip(frame.rect()));
    m_cornerMask.cut(frame, m_backdrop.isValid() ? qPremultiply(m_backdrop.rgba()) : 0);
}

const PicturePyramid &CustomGraphicsPixmapItem::pyramid() const
{
    const QPixmap picture = pixmap();
    if (picture.cacheKey() != m_pyramidKey || m_pyramid.isNull() != picture.isNull()) {
        // The last picture's levels go first: held while the new ones are built, both would
        // be the peak of a change of picture.
        m_pyramid = PicturePyramid();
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
