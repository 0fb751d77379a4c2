#include "finishedpicture.h"

#include <QImage>
#include <QPainter>

QPixmap FinishedPicture::render(const QPixmap &crop, const QSize &outputSize)
{
    if (crop.isNull() || outputSize.isEmpty())
        return QPixmap();
    QPixmap scaled = crop.scaled(outputSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A picture of a high-density source would otherwise be drawn at a fraction of its size.
    scaled.setDevicePixelRatio(1.0);
    QImage image(scaled.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, scaled);
    painter.end();
    return QPixmap::fromImage(image);
}
