#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QRadialGradient>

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

// A picture with what a webcam sees in it: soft gradients, shaded round shapes with dark
// outlines, large lettering.
inline QImage scenePicture(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, size.width(), size.height());
    ground.setColorAt(0, QColor(30, 60, 120));
    ground.setColorAt(0.5, QColor(200, 170, 140));
    ground.setColorAt(1, QColor(40, 120, 60));
    painter.fillRect(picture.rect(), ground);
    for (int i = 0; i < 12; ++i) {
        const QPointF centre(size.width() * (0.1 + 0.07 * i),
                             size.height() * (0.3 + 0.04 * (i % 5)));
        QRadialGradient shape(centre, 20 + 6 * i);
        shape.setColorAt(0, QColor::fromHsv(i * 30, 200, 240));
        shape.setColorAt(1, QColor::fromHsv(i * 30 + 15, 255, 90));
        painter.setBrush(shape);
        painter.setPen(QPen(Qt::black, 3));
        painter.drawEllipse(centre, shape.radius(), shape.radius() * 0.8);
    }
    QFont font;
    font.setPixelSize(size.height() / 8);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, size.height() * 0.65, size.width(), size.height() * 0.3),
                     Qt::AlignCenter, QStringLiteral("Fox 0123"));
    return picture;
}

// Peak signal-to-noise ratio of the colour channels of two pictures of one size, in dB; 100 for
// equal ones.
inline double psnr(const QImage &a, const QImage &b)
{
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            squares += std::pow(qRed(p) - qRed(q), 2) + std::pow(qGreen(p) - qGreen(q), 2) +
                       std::pow(qBlue(p) - qBlue(q), 2);
        }
    }
    const double mse = squares / (3.0 * a.width() * a.height());
    return mse == 0 ? 100 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace PixelHelpers
