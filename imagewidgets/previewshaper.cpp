#include "previewshaper.h"

#include "previewscaler.h"

#include <imageop.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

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
    // Premultiplied, the painter's own format: a plain ARGB32 image would send every span through
    // a conversion there and back, and the pixmap through one more. Opaque sources come out the
    // same to the bit, translucent ones within one level.
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!source.isNull()) {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(image.rect()), kRoundedSquareRadius, kRoundedSquareRadius,
                            Qt::RelativeSize);
        painter.setClipPath(clip, Qt::ReplaceClip);
        painter.drawPixmap(image.rect(), PreviewScaler::reduceToFill(source, device));
    }
    return QPixmap::fromImage(image);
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
