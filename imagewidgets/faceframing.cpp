/*
 * Turns face rectangles into a zoom step count and a window centre, keeping no state between
 * calls. The widest face sets the wanted scale, and the union of similarly wide faces can only
 * lower it. The centre is computed last, from the scale that whole steps really reach.
 */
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
                                                       int maxSteps)
{
    if (faces.isEmpty() || picture.isEmpty() || window.isEmpty() || fittedScale <= 0 ||
        scalePerStep <= 0)
        return std::nullopt;
    double widest = 0;
    for (const QRectF &face : faces)
        widest = std::max(widest, face.width());
    if (widest <= 0)
        return std::nullopt;
    QRectF subject;
    for (const QRectF &face : faces) {
        // The widest face always passes, so the subject has a positive width to divide by below.
        if (face.width() >= widest * kSimilarWidth)
            subject = subject.isNull() ? face : subject.united(face);
    }

    const double shorter = std::min(window.width(), window.height());
    double scale = kFaceShare * shorter / widest;
    scale = std::min({scale, kGroupShare * window.width() / subject.width(),
                      kGroupShare * window.height() / subject.height()});
    // Nearest whole step: fit 0.5, step 0.01 and scale 0.734 give 23, shown at 0.73.
    const int steps = std::clamp(int(std::lround((scale - fittedScale) / scalePerStep)), 0,
                                 std::max(0, maxSteps));
    const double shown = fittedScale + steps * scalePerStep;

    // Y grows downwards, so centring below the faces raises them; a 400-pixel-high window at scale
    // 0.5 shifts by 80 picture pixels.
    const QPointF middle = subject.center() + QPointF(0, kRaise * window.height() / shown);
    Framing framing;
    framing.steps = steps;
    framing.centre = QPointF(inside(middle.x(), window.width() / (2 * shown), picture.width()),
                             inside(middle.y(), window.height() / (2 * shown), picture.height()));
    return framing;
}
