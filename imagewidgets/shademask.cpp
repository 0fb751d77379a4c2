#include "shademask.h"

#include <QPainter>

#include <algorithm>

namespace {

// Rows per band of parts(): few enough draws for a curved window, little clear area in each.
constexpr int kPartRows = 8;

} // namespace

void ShadeMask::setWindow(Window window, qreal relativeRadius)
{
    m_window = window;
    m_radius = relativeRadius;
    m_maskPath = QPainterPath();
    m_image = QImage();
    m_runs.clear();
    m_parts.clear();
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
    m_runs.clear();
    m_parts.clear();
    if (m_image.isNull())
        return m_image;
    m_image.setDevicePixelRatio(ratio);
    m_image.fill(Qt::transparent);
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-rect.topLeft());
    painter.fillPath(path(rect), colour);
    painter.end();
    findRuns();
    return m_image;
}

void ShadeMask::findRuns()
{
    m_runs = AlphaRuns::whereAlphaIsNot(m_image, 0);
    // Each band's runs merged where they overlap or touch, as rectangles from the band's first
    // to its last row with shade.
    std::vector<Run> band;
    for (auto run = m_runs.cbegin(); run != m_runs.cend();) {
        const int bandStart = run->y - run->y % kPartRows;
        band.clear();
        int top = run->y;
        int bottom = run->y;
        for (; run != m_runs.cend() && run->y < bandStart + kPartRows; ++run) {
            band.push_back(*run);
            bottom = run->y;
        }
        std::sort(band.begin(), band.end(),
                  [](const Run &a, const Run &b) { return a.left < b.left; });
        int left = band.front().left;
        int right = band.front().right;
        for (const Run &part : band) {
            if (part.left > right) {
                m_parts.append(QRect(left, top, right - left, bottom - top + 1));
                left = part.left;
            }
            right = std::max(right, part.right);
        }
        m_parts.append(QRect(left, top, right - left, bottom - top + 1));
    }
}
