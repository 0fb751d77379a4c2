#include "coveragemask.h"

#include <QPainter>

#include <cstring>

CoverageMask::CoverageMask(const QSize &size, const QPainterPath &clip)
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
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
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
    // The coverages lie one run after the other.
    const uchar *coverage = m_coverage.data();
    for (const AlphaRuns::Run &run : m_runs) {
        auto *line = reinterpret_cast<QRgb *>(shaped.scanLine(run.y));
        for (int x = run.left; x < run.right; ++x)
            line[x] = scaled(line[x], *coverage++);
    }
    return shaped;
}
