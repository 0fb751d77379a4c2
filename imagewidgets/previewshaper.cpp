#include "previewshaper.h"

#include "coveragemask.h"
#include "previewscaler.h"

#include <imageop.h>

#include <QImage>
#include <QPainterPath>

#include <array>

namespace {

// The rounded clip of a preview of @p device pixels, kept for the few sizes a screen uses (the
// small and the large preview): finding its coverage costs more than the rest of the preview.
const CoverageMask &roundedSquareCoverage(const QSize &device)
{
    // Per thread, so that no lock is needed: previews are drawn on the GUI thread.
    thread_local std::array<CoverageMask, 4> masks;
    thread_local size_t next = 0;
    for (const CoverageMask &mask : masks) {
        if (mask.size() == device)
            return mask;
    }
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(device)), PreviewShaper::kRoundedSquareRadius,
                        PreviewShaper::kRoundedSquareRadius, Qt::RelativeSize);
    CoverageMask &mask = masks[next];
    next = (next + 1) % masks.size();
    mask = CoverageMask(device, clip);
    return mask;
}

} // namespace

QPixmap PreviewShaper::circle(const QPixmap &source, const QSize &size, double screenRatio)
{
    return ImageOp::magicAvatarSvg(
        PreviewScaler::reduceToCover(source, PreviewScaler::deviceSize(size, screenRatio)), size,
        screenRatio);
}

QPixmap PreviewShaper::roundedSquare(const QPixmap &source, const QSize &size, double screenRatio)
{
    const QSize device = PreviewScaler::deviceSize(size, screenRatio);
    if (device.isEmpty())
        return QPixmap();
    if (source.isNull()) {
        QImage image(device, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return QPixmap::fromImage(std::move(image));
    }
    // The reduced picture has the preview's size: the clip's coverage, found once, cuts its
    // corners as drawing it through the rounded clip would.
    return QPixmap::fromImage(
        roundedSquareCoverage(device).apply(PreviewScaler::reduceToFill(source, device).toImage()));
}

QPixmap PreviewShaper::roundedCover(const QPixmap &source, const QSize &size, double ratio)
{
    return ImageOp::roundedRectCoursePixmap(
        PreviewScaler::reduceToCover(source, PreviewScaler::deviceSize(size, ratio)), QSizeF(size),
        ratio);
}

QPixmap PreviewShaper::roundedCover(const QPixmap &source, const QSize &size, double ratio,
                                    int radius)
{
    return ImageOp::roundedRectCoursePixmap(
        PreviewScaler::reduceToCover(source, PreviewScaler::deviceSize(size, ratio)), QSizeF(size),
        ratio, radius);
}
