#pragma once

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>

// Pictures whose colours tell which part of them a crop kept, and the comparisons the crop
// tests make with them.
namespace TestPictures {

// Red grows to the right, green downwards, and blue flips between 40-pixel blocks, whose sharp
// edges move with any offset.
inline QImage regionsPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y,
                           qRgb(255 * x / size.width(), 255 * y / size.height(),
                                ((x / 40 + y / 40) % 2) * 255));
        }
    }
    return image;
}

// Smooth in every direction, so that a JPEG's reduced decode and the full one scaled down agree
// to a grey level or two, and lopsided, so that a picture turned or shifted shows.
inline QImage smoothPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(255 * x / size.width(), 200 * y / size.height(), 60));
    }
    return image;
}

// Opaque noise, the same on every call: every pixel differs from its neighbours, so any pixel
// drawn or blended otherwise shows, and compressed files stay large.
inline QImage noisePicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    return image;
}

// The largest difference of any channel between two pictures of one size.
inline int maxDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size())
        return 256;
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            worst = std::max({worst, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                              qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

// What the host should receive for @p kept of @p picture: stretched to @p size over white.
inline QImage expectedFinished(const QImage &picture, const QRect &kept, const QSize &size)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(
        0, 0, picture.copy(kept).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return out;
}

inline QString savedPicture(const QTemporaryDir &dir, const QString &name, const QImage &image)
{
    const QString path = dir.filePath(name);
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace TestPictures
