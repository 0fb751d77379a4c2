#pragma once

#include <QImage>
#include <QSize>

/**
 * Turns a camera picture of any size into a frame of the size the receiver asked for: the
 * largest centred part with the frame's aspect ratio, scaled smoothly to the frame size and,
 * when asked, flipped left to right. Runs on the capturing thread for every frame.
 */
class FrameFitter
{
public:
    /**
     * The frame of @p size (pixels, device pixel ratio 1) cut from the middle of @p picture,
     * which may wrap memory it does not own: the result never shares it. A null result for a
     * null picture or an empty size.
     */
    static QImage fit(const QImage &picture, const QSize &size, bool mirrored);
};
