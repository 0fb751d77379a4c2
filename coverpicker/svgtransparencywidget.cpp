/*
 * Draws one SVG across the whole widget on each paint, parsing it anew from the stored path, so a
 * changed path needs nothing but a repaint and no renderer has to be kept in step.
 */
#include "svgtransparencywidget.h"

#include <QPainter>
#include <QSvgRenderer>

SvgTransparencyWidget::SvgTransparencyWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("background: transparent;"));
}

SvgTransparencyWidget::~SvgTransparencyWidget() = default;

void SvgTransparencyWidget::setSvgPath(const QString &path)
{
    m_svgPath = path;
}

void SvgTransparencyWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_svgPath.isEmpty())
        return;
    QPainter painter(this);
    QSvgRenderer renderer(m_svgPath);
    renderer.render(&painter, QRectF(rect()));
}
