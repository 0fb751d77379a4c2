#include "coveragemask.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

CoverageMask::CoverageMask(const QSize &size, const QPainterPath &clip, Edges edges)
{
    if (size.isEmpty())
        return;
    // An opaque white picture drawn through the clip comes out with the clip's coverage in every
    // channel: the painter scales each pixel it draws by exactly that.
    QImage white(size, QImage::Format_RGB32);
    white.fill(Qt::white);
    QImage covered(size, QImage::Format_ARGB32_Premultiplied);
    covered.fill(Qt::transparent);
    QPainter painter(&covered);
    painter.setRenderHint(QPainter::Antialiasing, edges == Edges::Antialiased);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(clip, Qt::ReplaceClip);
    painter.drawImage(covered.rect(), white);
    painter.end();

    m_size = size;
    m_runs = AlphaRuns::whereAlphaIsNot(covered, 255);
    for (const AlphaRuns::Run &run : m_runs) {
        const auto *line = reinterpret_cast<const QRgb *>(covered.constScanLine(run.y));
        for (int x = run.left; x < run.right; ++x)
            m_coverage.push_back(uchar(qAlpha(line[x])));
    }
}

QImage CoverageMask::apply(const QImage &picture) const
{
    if (isNull() || picture.size() != m_size)
        return QImage();
    // The painter reads every other format as premultiplied ARGB32 too.
    const QImage source = picture.format() == QImage::Format_RGB32 ||
                                  picture.format() == QImage::Format_ARGB32_Premultiplied
                              ? picture
                              : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage shaped(m_size, QImage::Format_ARGB32_Premultiplied);
    if (shaped.isNull())
        return shaped;
    const int rowBytes = m_size.width() * 4;
    if (source.bytesPerLine() == shaped.bytesPerLine()) {
        std::memcpy(shaped.bits(), source.constBits(), size_t(shaped.sizeInBytes()));
    } else {
        for (int y = 0; y < m_size.height(); ++y)
            std::memcpy(shaped.scanLine(y), source.constScanLine(y), size_t(rowBytes));
    }
    cut(shaped, 0);
    return shaped;
}

void CoverageMask::cut(QImage &image, QRgb ground) const
{
    if (isNull() || image.size() != m_size || image.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    // The coverages lie one run after the other.
    const uchar *coverage = m_coverage.data();
    for (const AlphaRuns::Run &run : m_runs) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(run.y));
        for (int x = run.left; x < run.right; ++x, ++coverage)
            line[x] = scaled(line[x], *coverage) + scaled(ground, 255 - *coverage);
    }
}

bool CoverageMask::coversInPart() const
{
    return std::any_of(m_coverage.begin(), m_coverage.end(), [](uchar c) { return c != 0; });
}

std::vector<AlphaRuns::Run> CoverageMask::uncoveredRuns() const
{
    std::vector<AlphaRuns::Run> uncovered;
    const uchar *coverage = m_coverage.data();
    for (const AlphaRuns::Run &run : m_runs) {
        for (int x = run.left; x < run.right; ++x, ++coverage) {
            if (*coverage != 0)
                continue;
            if (!uncovered.empty() && uncovered.back().y == run.y && uncovered.back().right == x)
                ++uncovered.back().right;
            else
                uncovered.push_back({run.y, x, x + 1});
        }
    }
    return uncovered;
}
