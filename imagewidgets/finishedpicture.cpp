/*
 * Scales a crop to the output size and flattens it onto white. The overload taking quarters picks
 * one of the other two, the one with a pyramid falls back to the plain one, and both finish in
 * overWhite().
 */
#include "finishedpicture.h"

#include "picturepyramid.h"
#include "pictureturn.h"

#include <QImage>
#include <QPainter>

QPixmap FinishedPicture::render(const QPixmap &crop, const QSize &outputSize)
{
    if (crop.isNull() || outputSize.isEmpty())
        return QPixmap();
    return overWhite(crop.scaled(outputSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QPixmap FinishedPicture::render(const QPixmap &crop, const QSize &outputSize,
                                const PicturePyramid &pyramid, const QRect &source)
{
    if (crop.isNull() || outputSize.isEmpty())
        return QPixmap();
    // The source must match the crop's size and lie within level 0, or the average would cover
    // other pixels than the crop.
    const bool inPicture = !pyramid.isNull() && !source.isEmpty() &&
                           source.size() == crop.size() &&
                           pyramid.level(0).rect().contains(source);
    // Averaging the crop itself reads every one of its pixels: millions for a fitted photo.
    if (!inPicture || pyramid.levelFor(source.size(), outputSize) == 0)
        return render(crop, outputSize);
    return overWhite(QPixmap::fromImage(pyramid.averaged(source, outputSize)));
}

QPixmap FinishedPicture::render(const QPixmap &crop, const QSize &outputSize,
                                const PicturePyramid *pyramid, const QRect &source, int quarters)
{
    // The crop is unturned, so for one quarter a 320x180 output is rendered at 180x320 and only
    // then turned to 320x180.
    const QSize unturned = PictureTurn::turnedSize(outputSize, quarters);
    return PictureTurn::turned(pyramid ? render(crop, unturned, *pyramid, source)
                                       : render(crop, unturned),
                               quarters);
}

QPixmap FinishedPicture::overWhite(const QPixmap &picture)
{
    QPixmap scaled = picture;
    // A picture of a high-density source would otherwise be drawn at a fraction of its size.
    scaled.setDevicePixelRatio(1.0);
    QImage image(scaled.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would otherwise show through the picture's
    // transparent parts.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, scaled);
    painter.end();
    return QPixmap::fromImage(image);
}
