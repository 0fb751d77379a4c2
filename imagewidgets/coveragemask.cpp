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
    for (int y = 0; y < size.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(covered.constScanLine(y));
        for (int x = 0; x < size.width();) {
            if (qAlpha(line[x]) == 255) {
                ++x;
                continue;
            }
            const int left = x;
            const int offset = int(m_coverage.size());
            for (; x < size.width() && qAlpha(line[x]) != 255; ++x)
                m_coverage.push_back(uchar(qAlpha(line[x])));
            m_runs.push_back({y, left, x, offset});
        }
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
    for (const Run &run : m_runs) {
        auto *line = reinterpret_cast<QRgb *>(shaped.scanLine(run.y));
        const uchar *coverage = m_coverage.data() + run.offset;
        for (int x = run.left; x < run.right; ++x)
            line[x] = scaled(line[x], *coverage++);
    }
    return shaped;
}
