#include "faceframing.h"

#include <algorithm>
#include <cmath>

namespace {

// A group is zoomed no further than to leave this share of the window around it.
constexpr double kGroupShare = 0.9;

// The window's middle, in picture pixels, held where the window of @p half picture pixels each
// side stays inside [0, length].
double inside(double middle, double half, double length)
{
    // Handled before the clamp, whose bounds would cross here, which std::clamp does not allow.
    if (2 * half >= length)
        return length / 2;
    return std::clamp(middle, half, length - half);
}

} // namespace

std::optional<FaceFraming::Framing> FaceFraming::frame(const QVector<QRectF> &faces,
                                                       const QSizeF &picture, const QSizeF &window,
                                                       double fittedScale, double scalePerStep,
                                                       int maxSteps, double sharpestScale)
{
    if (faces.isEmpty() || picture.isEmpty() || window.isEmpty() || fittedScale <= 0 ||
        scalePerStep <= 0)
        return std::nullopt;
    const QRectF *widest = &faces.first();
    for (const QRectF &face : faces) {
        if (face.width() > widest->width())
            widest = &face;
    }
    if (widest->width() <= 0)
        return std::nullopt;
    QRectF subject;
    for (const QRectF &face : faces) {
        if (face.width() >= widest->width() * kSimilarWidth)
            subject = subject.isNull() ? face : subject.united(face);
    }
    // A group that only fits below the fit would be cut whatever the zoom: its largest face is
    // the picture's subject then.
    const auto fitting = [&](const QRectF &box) {
        return std::min(kGroupShare * window.width() / box.width(),
                        kGroupShare * window.height() / box.height());
    };
    if (fitting(subject) < fittedScale)
        subject = *widest;

    const double shorter = std::min(window.width(), window.height());
    const double scale = std::min(kFaceShare * shorter / widest->width(), fitting(subject));
    // Rounded to the nearest step, but never up past the sharp limit, not even by the rounding
    // of the steps' sum.
    const double sharpSteps = std::floor((sharpestScale - fittedScale) / scalePerStep - 1e-9);
    const int most = std::max(0, sharpSteps < maxSteps ? int(std::max(sharpSteps, 0.0)) : maxSteps);
    const int steps = std::clamp(int(std::lround((scale - fittedScale) / scalePerStep)), 0, most);
    const double shown = fittedScale + steps * scalePerStep;

    const QPointF middle = subject.center() + QPointF(0, kRaise * window.height() / shown);
    Framing framing;
    framing.steps = steps;
    framing.centre = QPointF(inside(middle.x(), window.width() / (2 * shown), picture.width()),
                             inside(middle.y(), window.height() / (2 * shown), picture.height()));
    return framing;
}
