/*
 * Paints a white ground with a dashed rounded outline while m_showBorder is set, otherwise nothing
 * of its own.
 */
#include "dashedborderwidget.h"

#include <QPainter>

namespace {

const QColor kBorderColor(211, 211, 211, 255);
constexpr qreal kCornerRadius = 6;

} // namespace

DashedBorderWidget::DashedBorderWidget(QWidget *parent)
    : QWidget(parent)
{}

DashedBorderWidget::~DashedBorderWidget() = default;

void DashedBorderWidget::setShowBorder(bool show)
{
    m_showBorder = show;
    update();
}

void DashedBorderWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!m_showBorder)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    QPen pen(kBorderColor, 1, Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Inset by one pixel to keep the pen inside the widget: a 340 x 340 frame gives a 338 x 338
    // rectangle.
    painter.drawRoundedRect(rect().adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius,
                            Qt::AbsoluteSize);
}
