#include "cameralabel.h"

#include "avatartype.h"

#include <QPainter>

namespace {

constexpr qreal kCornerRadius = 3.0;
// Relative radius of the square avatar's window, in per cent of half the side.
constexpr qreal kSquareWindowRadius = 20.0;
const QColor kShade(35, 35, 35, 100);

} // namespace

CameraLabel::CameraLabel(QWidget *parent)
    : QLabel(parent)
{}

CameraLabel::~CameraLabel() = default;

void CameraLabel::setAvatarType(int avatarType)
{
    m_avatarType = avatarType;
    // The window's shape depends on the type, so the cached shade no longer fits.
    m_maskPath = QPainterPath();
}

void CameraLabel::paintEvent(QPaintEvent * /*event*/)
{
    QPainterPath clip;
    clip.addRoundedRect(rect(), kCornerRadius, kCornerRadius);
    QPainter painter(this);
    painter.setClipPath(clip, Qt::ReplaceClip);

    const QPixmap frame = pixmap(Qt::ReturnByValue);
    if (!frame.isNull())
        painter.drawPixmap(0, 0, frame);

    painter.setRenderHint(QPainter::Antialiasing);
    if (m_maskPath.isEmpty() || m_maskRect != rect()) {
        m_outerPath = QPainterPath();
        m_innerPath = QPainterPath();
        m_outerPath.addRect(rect());
        switch (m_avatarType) {
        case CircleAvatar:
        case SquareCover:
            m_innerPath.addEllipse(rect());
            break;
        case SquareAvatar:
            m_innerPath.addRoundedRect(rect(), kSquareWindowRadius, kSquareWindowRadius,
                                       Qt::RelativeSize);
            break;
        default:
            break;
        }
        m_maskPath = m_outerPath.subtracted(m_innerPath);
        m_maskRect = rect();
    }
    painter.fillPath(m_maskPath, kShade);
}
