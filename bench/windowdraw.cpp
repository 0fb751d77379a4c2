/*
 * Repeats one smooth scaled draw through a painter opened once; picture and source rectangle are
 * copied from the rig at construction.
 */
#include "windowdraw.h"

#include "panelrig.h"

WindowDraw::WindowDraw(const PanelRig &rig)
    : m_picture(rig.picture())
    , m_source(rig.sourceRect())
    , m_target(rig.windowSize(), QImage::Format_ARGB32_Premultiplied)
    , m_painter(&m_target)
{
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

void WindowDraw::operator()()
{
    m_painter.drawPixmap(QRectF(m_target.rect()), m_picture, QRectF(m_source));
}
