#pragma once

#include <QPixmap>
#include <QRect>
#include <QSize>

class PicturePyramid;

/**
 * Shrinks crop results to preview size before they are shaped.
 *
 * A painter that stretches a large crop into a small preview samples it and shows moiré on
 * fine patterns; reducing it first by area averaging gives every preview pixel the mean of the
 * picture pixels it covers.
 */
class PreviewScaler
{
public:
    /**
     * The device-pixel size of a preview of logical size @p logicalSize on a screen of device
     * pixel ratio @p ratio: each side multiplied and rounded to the nearest integer.
     */
    static QSize deviceSize(const QSize &logicalSize, double ratio);

    /**
     * @p crop scaled to exactly @p deviceSize (aspect ratio not kept) by area averaging, with
     * device pixel ratio 1. Apply it before any rounded clip or shape. A null pixmap for a null
     * crop or an empty size.
     */
    static QPixmap reduce(const QPixmap &crop, const QSize &deviceSize);

    /**
     * @p crop shrunk by area averaging, keeping its aspect ratio, just far enough to cover
     * @p deviceSize; a crop no larger than that comes back as it is. For shape operations that
     * cut their own centre out of what they get: they then draw it nearly 1:1, without sampling.
     */
    static QPixmap reduceToCover(const QPixmap &crop, const QSize &deviceSize);

    /**
     * As reduceToCover(@p crop, @p deviceSize) within about a grey level, but read from the
     * reduced copies of the picture of @p pyramid, at a cost that does not grow with the
     * picture: @p source is where @p crop lies in that picture, in picture pixels. An empty
     * @p source (a crop that is no part of the picture), or one whose size is not the crop's,
     * reduces @p crop itself.
     */
    static QPixmap reduceToCover(const QPixmap &crop, const QSize &deviceSize,
                                 const PicturePyramid &pyramid, const QRect &source);

    /**
     * The preview source of a crop view turned by @p quarters quarter turns: @p crop, in the
     * unturned picture's pixels, reduced as above to cover @p deviceSize turned back, and only
     * then turned, so that a turn moves no more pixels than the preview needs. Reads @p pyramid
     * where one is given, and @p crop itself where it is null.
     */
    static QPixmap reduceTurnedToCover(const QPixmap &crop, const QSize &deviceSize,
                                       const PicturePyramid *pyramid, const QRect &source,
                                       int quarters);

    /**
     * Near reduceToCover(@p frame, @p deviceSize) (40 dB and more on a webcam's scene) at less
     * cost, for pictures that come many times a second (camera frames): a frame of even sides,
     * at least 3.5 times the covering size each way, is first halved by 2 × 2 means, and only
     * the rest of the way area averaged.
     */
    static QPixmap reduceFrameToCover(const QPixmap &frame, const QSize &deviceSize);

    /**
     * Whether the pyramid overload above would read a reduced level for a crop of @p cropSize:
     * only a crop at least four times @p deviceSize in both directions reaches one. Below that it
     * reads the picture itself and gives exactly what reduceToCover(@p crop, @p deviceSize)
     * gives, so a pyramid built for it alone (a camera frame's) is wasted work.
     */
    static bool pyramidHelps(const QSize &cropSize, const QSize &deviceSize);

    /**
     * @p crop at exactly @p deviceSize without distortion: shrunk as reduceToCover does, then its
     * centre cut out to the size's aspect ratio (and scaled smoothly where the crop is smaller
     * than the size). Device pixel ratio 1; a null pixmap for a null crop or an empty size.
     */
    static QPixmap reduceToFill(const QPixmap &crop, const QSize &deviceSize);
};
