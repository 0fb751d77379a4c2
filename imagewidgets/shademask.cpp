#include "shademask.h"

#include <QPainter>

void ShadeMask::setWindow(Window window, qreal relativeRadius)
{
    m_window = window;
    m_radius = relativeRadius;
    m_maskPath = QPainterPath();
    m_image = QImage();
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

const QImage &ShadeMask::image(const QRect &rect, const QColor &colour, qreal ratio)
{
    if (!m_image.isNull() && rect == m_imageRect && colour == m_imageColour &&
        ratio == m_image.devicePixelRatio())
        return m_image;
    m_imageRect = rect;
    m_imageColour = colour;
    m_image = QImage(QSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio)),
                     QImage::Format_ARGB32_Premultiplied);
    if (m_image.isNull())
        return m_image;
    m_image.setDevicePixelRatio(ratio);
    m_image.fill(Qt::transparent);
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-rect.topLeft());
    painter.fillPath(path(rect), colour);
    return m_image;
}
