#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <utility>

// Pictures and pixel checks shared by the tests that look at painted pixels.
namespace PixelHelpers {

// A distinct colour in each quadrant: red, green / blue, yellow.
inline QPixmap quadrants(const QSize &size, qreal devicePixelRatio = 1.0)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, size.width() - w, h, Qt::green);
    painter.fillRect(0, h, w, size.height() - h, Qt::blue);
    painter.fillRect(w, h, size.width() - w, size.height() - h, Qt::yellow);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

inline QColor quadrantColour(const QPointF &point, const QSize &size)
{
    const bool right = point.x() >= size.width() / 2;
    const bool bottom = point.y() >= size.height() / 2;
    if (bottom)
        return right ? Qt::yellow : Qt::blue;
    return right ? Qt::green : Qt::red;
}

inline bool near(QRgb actual, const QColor &expected, int tolerance = 8)
{
    return qAbs(qRed(actual) - expected.red()) <= tolerance &&
           qAbs(qGreen(actual) - expected.green()) <= tolerance &&
           qAbs(qBlue(actual) - expected.blue()) <= tolerance &&
           qAbs(qAlpha(actual) - expected.alpha()) <= tolerance;
}

// Colour channels only: for grabs of opaque widgets, where alpha says nothing.
inline bool near(const QColor &actual, const QColor &expected, int tolerance = 12)
{
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance;
}

// One-pixel black and white squares: the pattern that shows moiré wherever a reduction samples
// instead of averaging.
inline QImage checkerboard(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

// Mean and standard deviation of the grey of the fully opaque pixels; a standard deviation of
// 1e9 when there are none.
inline std::pair<double, double> opaqueGrey(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    double squares = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) != 255)
                continue;
            const double grey = qGray(pixel);
            sum += grey;
            squares += grey * grey;
            ++count;
        }
    }
    if (count == 0)
        return {0, 1e9};
    const double mean = sum / count;
    return {mean, std::sqrt(qMax(0.0, squares / count - mean * mean))};
}

} // namespace PixelHelpers
