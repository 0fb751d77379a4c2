#include "cameralabel.h"

#include "avatartype.h"
#include "coveragemask.h"
#include "previewshaper.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace {

constexpr qreal kCornerRadius = 3.0;
const QColor kShade(35, 35, 35, 100);

} // namespace

CameraLabel::CameraLabel(QWidget *parent)
    : QLabel(parent)
{
    setAvatarType(m_avatarType);
}

CameraLabel::~CameraLabel() = default;

void CameraLabel::setAvatarType(int avatarType)
{
    m_avatarType = avatarType;
    switch (avatarType) {
    case CircleAvatar:
    case SquareCover:
        m_shade.setWindow(ShadeMask::Window::Ellipse);
        break;
    case SquareAvatar:
        m_shade.setWindow(ShadeMask::Window::RoundedRect, PreviewShaper::kRoundedSquareRadius);
        break;
    default:
        m_shade.setWindow(ShadeMask::Window::None);
        break;
    }
}

void CameraLabel::setBackdrop(const QColor &colour)
{
    m_backdrop.set(this, colour);
}

bool CameraLabel::event(QEvent *event)
{
    const bool handled = QLabel::event(event);
    m_backdrop.keep(this, event);
    return handled;
}

QPainterPath CameraLabel::roundedClip() const
{
    QPainterPath clip;
    clip.addRoundedRect(rect(), kCornerRadius, kCornerRadius);
    return clip;
}

void CameraLabel::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    const QPixmap frame = pixmap(Qt::ReturnByValue);
    if (m_backdrop.colour().isValid()) {
        paintOnBackdrop(painter, frame);
        return;
    }
    painter.setClipPath(roundedClip(), Qt::ReplaceClip);
    if (!frame.isNull())
        painter.drawPixmap(0, 0, frame);

    paintShade(painter);
}

void CameraLabel::paintOnBackdrop(QPainter &painter, const QPixmap &frame)
{
    const qreal ratio = devicePixelRatioF();
    updateCorners(ratio);
    if (m_corners.isEmpty()) {
        m_backdrop.fill(painter, this);
        painter.setClipPath(roundedClip(), Qt::ReplaceClip);
    } else {
        // A frame that hides the whole label needs the colour in the corners only. (A null
        // pixmap may report a ratio of 0.)
        bool hidden = false;
        if (!frame.isNull() && !frame.hasAlphaChannel()) {
            const QSizeF shown = QSizeF(frame.size()) / frame.devicePixelRatioF();
            hidden = shown.width() >= width() && shown.height() >= height();
        }
        if (!hidden)
            m_backdrop.fill(painter, this);
    }
    if (!frame.isNull())
        painter.drawPixmap(0, 0, frame);
    paintShade(painter);
    if (m_corners.isEmpty())
        return;
    // The colour is painted over the few corner pixels that the rounded clip would leave out:
    // the clip itself would send every pixel of the frame through span clipping.
    for (const QRect &run : qAsConst(m_corners))
        painter.fillRect(QRectF(QPointF(run.topLeft()) / ratio, QSizeF(run.size()) / ratio),
                         m_backdrop.colour());
}

void CameraLabel::paintShade(QPainter &painter)
{
    // Filled once and then laid on each frame: rasterising the shade's curves anew for every
    // frame cost as much as the rest of the repaint.
    const qreal ratio = devicePixelRatioF();
    const QImage &shade = m_shade.image(rect(), kShade, ratio);
    if (shade.isNull())
        return;
    if (ratio != 1.0) {
        painter.drawImage(0, 0, shade);
        return;
    }
    // Only the parts that hold shade: the rest of the image is clear, and blending it over the
    // whole frame cost more than drawing the frame.
    for (const QRect &part : m_shade.parts())
        painter.drawImage(part.topLeft(), shade, part);
}

void CameraLabel::updateCorners(qreal ratio)
{
    if (size() == m_cornersSize && ratio == m_cornersRatio)
        return;
    m_cornersSize = size();
    m_cornersRatio = ratio;
    m_corners.clear();
    // The clip found once as the painter draws it on the screen, device pixel for device pixel.
    const CoverageMask mask(QSize(qRound(width() * ratio), qRound(height() * ratio)),
                            QTransform::fromScale(ratio, ratio).map(roundedClip()),
                            CoverageMask::Edges::Aliased);
    // A clip that covers pixels in part cannot be painted over: it stays a clip.
    if (mask.coversInPart())
        return;
    for (const AlphaRuns::Run &run : mask.uncoveredRuns())
        m_corners.append(QRect(run.left, run.y, run.right - run.left, 1));
}
