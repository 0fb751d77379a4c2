/*
 * Ties a widget's opaque attribute to one stored colour: set() decides both, keep() restores the
 * attribute, fill() paints.
 */
#include "opaquebackdrop.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

void OpaqueBackdrop::set(QWidget *widget, const QColor &colour)
{
    m_colour = colour.isValid() && colour.alpha() == 255 ? colour : QColor();
    widget->setAttribute(Qt::WA_OpaquePaintEvent, m_colour.isValid());
    widget->update();
}

void OpaqueBackdrop::keep(QWidget *widget, const QEvent *event) const
{
    // Without a colour the attribute stays untouched here; only set() clears it.
    if (m_colour.isValid() &&
        (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange))
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
}

void OpaqueBackdrop::fill(QPainter &painter, const QWidget *widget) const
{
    // Must precede other painting: Qt does not erase an opaque widget beforehand.
    if (m_colour.isValid())
        painter.fillRect(widget->rect(), m_colour);
}
