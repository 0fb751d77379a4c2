#include "shademask.h"

void ShadeMask::setWindow(Window window, qreal relativeRadius)
{
    m_window = window;
    m_radius = relativeRadius;
    m_maskPath = QPainterPath();
}

const QPainterPath &ShadeMask::path(const QRect &rect)
{
    // An empty path stands for "not built yet"; only an empty rectangle builds one each time.
    if (!m_maskPath.isEmpty() && rect == m_maskRect)
        return m_maskPath;
    m_outerPath = QPainterPath();
    m_innerPath = QPainterPath();
    m_outerPath.addRect(rect);
    switch (m_window) {
    case Window::Ellipse:
        m_innerPath.addEllipse(QRectF(rect));
        break;
    case Window::RoundedRect:
        m_innerPath.addRoundedRect(QRectF(rect), m_radius, m_radius, Qt::RelativeSize);
        break;
    case Window::None:
        break;
    }
    m_maskPath = m_outerPath.subtracted(m_innerPath);
    m_maskRect = rect;
    return m_maskPath;
}
