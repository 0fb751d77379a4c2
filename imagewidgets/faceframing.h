#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVector>

#include <optional>

/**
 * Where a crop view zooms and scrolls to frame the faces of its picture as a head-and-shoulders
 * portrait: the face about 45 % as wide as the window (of its height, for a window wider than
 * tall), its middle a tenth of the window's height above the window's middle.
 */
class FaceFraming
{
public:
    /** Share of the window's shorter side that the face's width is zoomed to. */
    static constexpr double kFaceShare = 0.45;
    /** How far above the window's middle the face's middle sits, as a share of its height. */
    static constexpr double kRaise = 0.1;
    /** Faces at least this share as wide as the widest one are framed together. */
    static constexpr double kSimilarWidth = 0.8;

    struct Framing
    {
        /** Zoom steps above the fitted scale. */
        int steps = 0;
        /** The picture point, in picture pixels, to put in the middle of the window. */
        QPointF centre;
    };

    /**
     * Frames @p faces (picture pixels) of a picture of @p picture pixels in a crop window of
     * @p window view pixels, fitted at @p fittedScale, which zoom steps of @p scalePerStep
     * raise up to @p maxSteps of them. The faces of similar width are framed together, zoomed
     * less where needed to keep all of them in the window, when they fit in it at the fit;
     * otherwise the widest face alone. The scale never falls below the fit nor rises past the
     * last step or @p sharpestScale, the largest at which the window still holds as many
     * picture pixels as the finished picture (below it, the step closest to it), and the window
     * never leaves the picture. Nothing for no faces or a picture or window without area.
     */
    static std::optional<Framing> frame(const QVector<QRectF> &faces, const QSizeF &picture,
                                        const QSizeF &window, double fittedScale,
                                        double scalePerStep, int maxSteps, double sharpestScale);
};
