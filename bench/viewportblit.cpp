/*
 * Repeats one unscaled image draw through a painter that stays open between calls; m_target is
 * declared before m_painter and so outlives it.
 */
#include "viewportblit.h"

#include <QWidget>

namespace {

constexpr int kWindow = 296;

} // namespace

ViewportBlit::ViewportBlit(const QWidget &viewport)
    : m_window(kWindow, kWindow, QImage::Format_ARGB32_Premultiplied)
    , m_target(viewport.size(), QImage::Format_ARGB32_Premultiplied)
    , m_painter(&m_target)
{
    m_window.fill(QColor(90, 120, 150));
    m_target.fill(Qt::white);
}

void ViewportBlit::operator()()
{
    m_painter.drawImage(0, 0, m_window);
}
