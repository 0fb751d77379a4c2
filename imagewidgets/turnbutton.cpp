#include "turnbutton.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kSide = 26;
// Darker than the shade it sits on, so that the arrow stands out over a light picture too.
const QColor kDisc(35, 35, 35, 150);
const QColor kDiscHovered(35, 35, 35, 210);
const QColor kArrow(255, 255, 255, 235);

} // namespace

TurnButton::TurnButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Repainted as the pointer comes and goes.
    setAttribute(Qt::WA_Hover);
    resize(sizeHint());
}

QSize TurnButton::sizeHint() const
{
    return QSize(kSide, kSide);
}

void TurnButton::paintOver(QPainter &painter, const QWidget &beneath)
{
    if (isVisible())
        painter.drawPixmap(beneath.mapFrom(parentWidget(), pos()), look());
}

void TurnButton::paintEvent(QPaintEvent *)
{
    // The widget beneath puts the look on (paintOver()). As the button is not opaque, Qt
    // repaints that widget under every change of the button's own (hover, press), and the look
    // follows.
}

const QPixmap &TurnButton::look()
{
    // Drawn once for each look: the view beneath repaints at every step of a drag.
    const bool hovered = underMouse() || isDown();
    QPixmap &look = m_looks[hovered ? 1 : 0];
    const qreal ratio = devicePixelRatioF();
    if (look.isNull() || look.devicePixelRatio() != ratio || look.size() != size() * ratio) {
        look = QPixmap(size() * ratio);
        look.setDevicePixelRatio(ratio);
        look.fill(Qt::transparent);
        QPainter lookPainter(&look);
        drawLook(lookPainter, hovered);
    }
    return look;
}

void TurnButton::drawLook(QPainter &painter, bool hovered) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hovered ? kDiscHovered : kDisc);
    painter.drawEllipse(disc);

    // Most of a circle, open at three o'clock, with an arrowhead at its upper end that points
    // clockwise into the gap.
    const QPointF centre = disc.center();
    const double radius = width() * 0.24;
    const QRectF arc(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPen pen(kArrow, width() * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt's angles run counter-clockwise from three o'clock, in sixteenths of a degree: from
    // half past one round over the top, the left and the bottom to just under three o'clock.
    painter.drawArc(arc, 45 * 16, 300 * 16);
    const double end = 45 * M_PI / 180;
    const QPointF tip(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
    const double head = width() * 0.2;
    QPainterPath arrow;
    // The head points along the clockwise tangent at the arc's end: down and to the right.
    const QPointF along(std::sin(end), std::cos(end));
    const QPointF across(-along.y(), along.x());
    arrow.moveTo(tip + along * head * 0.6);
    arrow.lineTo(tip - along * head * 0.4 + across * head * 0.55);
    arrow.lineTo(tip - along * head * 0.4 - across * head * 0.55);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kArrow);
    painter.drawPath(arrow);
}
