#include "imageop.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kDefaultCornerRadius = 4; // logical pixels

double sanitisedRatio(double ratio)
{
    return std::isfinite(ratio) && ratio > 0.0 ? ratio : 1.0;
}

// The device-pixel size of logical @p logicalSize: each side multiplied and rounded.
QSize deviceSize(const QSizeF &logicalSize, double ratio)
{
    return QSize(qRound(logicalSize.width() * ratio), qRound(logicalSize.height() * ratio));
}

// The part of @p source that covers @p target without distortion: scaled until both sides reach
// it, then the centre cut out.
QImage coverImage(const QPixmap &source, const QSize &target)
{
    const QImage scaled =
        source.toImage().scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QPoint offset((scaled.width() - target.width()) / 2,
                        (scaled.height() - target.height()) / 2);
    return scaled.copy(QRect(offset, target));
}

// Fills @p shape with the covering picture through a textured brush rather than a clip: the
// raster engine's path clipping is aliased, whereas a filled path gets an antialiased edge.
QPixmap paintShaped(const QPixmap &source, const QRect &pictureRect, const QSize &imageSize,
                    const QPainterPath &shape, double ratio)
{
    QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QBrush brush(coverImage(source, pictureRect.size()));
        brush.setTransform(QTransform::fromTranslate(pictureRect.x(), pictureRect.y()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        painter.drawPath(shape);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

QPixmap ImageOp::magicAvatarSvg(const QPixmap &source, const QSize &size, double ratio)
{
    ratio = sanitisedRatio(ratio);
    const QSize imageSize = deviceSize(QSizeF(size), ratio);
    if (source.isNull() || imageSize.isEmpty())
        return {};
    // A circle centred in the image; a non-square size leaves transparent bands on its long side.
    const int diameter = qMin(imageSize.width(), imageSize.height());
    const QRect circleRect((imageSize.width() - diameter) / 2, (imageSize.height() - diameter) / 2,
                           diameter, diameter);
    QPainterPath circle;
    circle.addEllipse(QRectF(circleRect));
    return paintShaped(source, circleRect, imageSize, circle, ratio);
}

QPixmap ImageOp::roundedRectCoursePixmap(const QPixmap &source, const QSizeF &size, double ratio)
{
    return roundedRectCoursePixmap(source, size, ratio, kDefaultCornerRadius);
}

QPixmap ImageOp::roundedRectCoursePixmap(const QPixmap &source, const QSizeF &size, double ratio,
                                         int radius)
{
    ratio = sanitisedRatio(ratio);
    const QSize imageSize = deviceSize(size, ratio);
    if (source.isNull() || imageSize.isEmpty())
        return {};
    const QRect rect(QPoint(0, 0), imageSize);
    const double maxRadius = qMin(imageSize.width(), imageSize.height()) / 2.0;
    const double deviceRadius = qBound(0.0, radius * ratio, maxRadius);
    QPainterPath roundedRect;
    roundedRect.addRoundedRect(QRectF(rect), deviceRadius, deviceRadius);
    return paintShaped(source, rect, imageSize, roundedRect, ratio);
}
