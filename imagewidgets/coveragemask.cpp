/*
 * Turns a clip path into a coverage mask and shapes pictures with it. The constructor paints the
 * clip once and keeps just the pixels it does not fully cover: their runs in m_runs and, in the
 * same order, one byte each in m_coverage. apply copies a picture and passes the copy to cut,
 * which blends those pixels towards a ground colour and leaves the rest alone.
 */
#include "coveragemask.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

CoverageMask::CoverageMask(const QSize &size, const QPainterPath &clip, Edges edges)
{
    if (size.isEmpty())
        return;
    // Opaque ink filled through the clip comes out with the clip's coverage as its alpha: the
    // painter scales each pixel it paints by exactly that. One byte a pixel, as the mask is made
    // for every new size of the view.
    QImage covered(size, QImage::Format_Alpha8);
    covered.fill(0);
    QPainter painter(&covered);
    painter.setRenderHint(QPainter::Antialiasing, edges == Edges::Antialiased);
    painter.setClipPath(clip, Qt::ReplaceClip);
    painter.fillRect(covered.rect(), Qt::black);
    painter.end();

    m_size = size;
    for (int y = 0; y < size.height(); ++y) {
        const uchar *line = covered.constScanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            if (line[x] == 255)
                continue;
            // Coverages 0, 0, 128, 255, 90 from x = 0 give the runs {y, 0, 3} and {y, 4, 5} and
            // four stored bytes.
            if (!m_runs.empty() && m_runs.back().y == y && m_runs.back().right == x)
                ++m_runs.back().right;
            else
                m_runs.push_back({y, x, x + 1});
            m_coverage.push_back(line[x]);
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
    // Equal strides allow one block copy; otherwise rows are copied singly, without their padding.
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
    // The pointer moves one byte per run pixel, so the runs must be walked whole and in stored
    // order. The two weights add up to 255: coverage 64 weighs the picture by 64 and the ground by
    // 191.
    for (const AlphaRuns::Run &run : m_runs) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(run.y));
        for (int x = run.left; x < run.right; ++x, ++coverage)
            line[x] = scaled(line[x], *coverage) + scaled(ground, 255 - *coverage);
    }
}

bool CoverageMask::coversInPart() const
{
    // Stored bytes are below 255, so a nonzero one means partial coverage.
    return std::any_of(m_coverage.begin(), m_coverage.end(), [](uchar c) { return c != 0; });
}

std::vector<AlphaRuns::Run> CoverageMask::uncoveredRuns() const
{
    std::vector<AlphaRuns::Run> uncovered;
    const uchar *coverage = m_coverage.data();
    for (const AlphaRuns::Run &run : m_runs) {
        // The pointer advances on skipped pixels too: coverages 0, 128, 0 from x = 5 give {y, 5,
        // 6} and {y, 7, 8}.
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
