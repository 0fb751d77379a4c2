#include "previewscaler.h"

#include "picturepyramid.h"
#include "pictureturn.h"

#include <QImage>

QSize PreviewScaler::deviceSize(const QSize &logicalSize, double ratio)
{
    // Rounded side by side, as the host's picture operations size the previews they draw.
    return QSize(qRound(logicalSize.width() * ratio), qRound(logicalSize.height() * ratio));
}

QPixmap PreviewScaler::reduce(const QPixmap &crop, const QSize &deviceSize)
{
    if (crop.isNull() || deviceSize.isEmpty())
        return QPixmap();
    // QImage's smooth scaling averages every source pixel into the reduced one when it shrinks
    // (QPixmap and QPainter may only filter between neighbours).
    QImage reduced =
        crop.toImage().scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    reduced.setDevicePixelRatio(1.0);
    return QPixmap::fromImage(reduced);
}

QPixmap PreviewScaler::reduceToCover(const QPixmap &crop, const QSize &deviceSize)
{
    if (crop.isNull() || deviceSize.isEmpty())
        return crop;
    const QSize target = crop.size().scaled(deviceSize, Qt::KeepAspectRatioByExpanding);
    if (target.width() >= crop.width() || target.height() >= crop.height())
        return crop;
    return reduce(crop, target);
}

QPixmap PreviewScaler::reduceToCover(const QPixmap &crop, const QSize &deviceSize,
                                     const PicturePyramid &pyramid, const QRect &source)
{
    const QRect part = pyramid.isNull() || source.size() != crop.size()
                           ? QRect()
                           : source.intersected(pyramid.level(0).rect());
    if (part != source || part.isEmpty() || deviceSize.isEmpty())
        return reduceToCover(crop, deviceSize);
    const QSize target = part.size().scaled(deviceSize, Qt::KeepAspectRatioByExpanding);
    if (target.width() >= part.width() || target.height() >= part.height())
        return crop;
    QImage reduced = pyramid.reduced(part, target);
    reduced.setDevicePixelRatio(1.0);
    return QPixmap::fromImage(std::move(reduced));
}

QPixmap PreviewScaler::reduceTurnedToCover(const QPixmap &crop, const QSize &deviceSize,
                                           const PicturePyramid *pyramid, const QRect &source,
                                           int quarters)
{
    const QSize unturned = PictureTurn::turnedSize(deviceSize, quarters);
    return PictureTurn::turned(pyramid ? reduceToCover(crop, unturned, *pyramid, source)
                                       : reduceToCover(crop, unturned),
                               quarters);
}

QPixmap PreviewScaler::reduceFrameToCover(const QPixmap &frame, const QSize &deviceSize)
{
    if (frame.isNull() || deviceSize.isEmpty())
        return reduceToCover(frame, deviceSize);
    const QSize target = frame.size().scaled(deviceSize, Qt::KeepAspectRatioByExpanding);
    // The area average reads every source pixel with its own weights; the halving reads four
    // for one at a few operations each, and leaves the averaging a quarter of the pixels. Only
    // where the half still spans 1.75 times the target (3.75 for a 300-pixel frame's 80-pixel
    // preview): nearer it, the halving's softer edges would show beside the plain average. And
    // only for even sides, which halve without leaving a row or column out.
    if (frame.width() % 2 || frame.height() % 2 || 4 * frame.width() < 14 * target.width() ||
        4 * frame.height() < 14 * target.height())
        return reduceToCover(frame, deviceSize);
    QImage reduced = PicturePyramid::halved(frame.toImage())
                         .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    reduced.setDevicePixelRatio(1.0);
    return QPixmap::fromImage(std::move(reduced));
}

bool PreviewScaler::pyramidHelps(const QSize &cropSize, const QSize &deviceSize)
{
    // The pyramid reads the deepest level that still holds twice the reduced size, and the
    // reduced size covers deviceSize: level 1 needs half the crop to reach twice deviceSize.
    return cropSize.width() / 2 >= 2 * deviceSize.width() &&
           cropSize.height() / 2 >= 2 * deviceSize.height();
}

QPixmap PreviewScaler::reduceToFill(const QPixmap &crop, const QSize &deviceSize)
{
    if (crop.isNull() || deviceSize.isEmpty())
        return QPixmap();
    QPixmap covering = reduceToCover(crop, deviceSize);
    if (covering.size() == deviceSize) {
        // Already the size: the centre is the whole of it.
        covering.setDevicePixelRatio(1.0);
        return covering;
    }
    const QSize centre = deviceSize.scaled(covering.size(), Qt::KeepAspectRatio);
    const QRect centreRect(
        QPoint((covering.width() - centre.width()) / 2, (covering.height() - centre.height()) / 2),
        centre);
    QImage filled = covering.toImage().copy(centreRect);
    if (filled.size() != deviceSize)
        filled = filled.scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    filled.setDevicePixelRatio(1.0);
    return QPixmap::fromImage(filled);
}
