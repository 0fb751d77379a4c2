#include "cameralabel.h"

#include "avatartype.h"
#include "previewshaper.h"

#include <QPainter>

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

void CameraLabel::paintEvent(QPaintEvent * /*event*/)
{
    QPainterPath clip;
    clip.addRoundedRect(rect(), kCornerRadius, kCornerRadius);
    QPainter painter(this);
    m_backdrop.fill(painter, this);
    painter.setClipPath(clip, Qt::ReplaceClip);

    const QPixmap frame = pixmap(Qt::ReturnByValue);
    if (!frame.isNull())
        painter.drawPixmap(0, 0, frame);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(m_shade.path(rect()), kShade);
}
