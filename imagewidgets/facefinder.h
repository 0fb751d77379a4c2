#pragma once

#include <QImage>
#include <QRectF>
#include <QVector>

class PicturePyramid;

/**
 * Finds frontal faces in a picture, in the process, with no model file and no network. Slow
 * (tens of milliseconds for a few hundred thousand pixels): never to be called on the GUI
 * thread of a panel.
 */
class FaceFinder
{
public:
    /** The longest side, in pixels, of the reduced copy that faces are looked for in. */
    static constexpr int kLongestSide = 640;

    /** Whether this build has a detector; without one find() never finds anything. */
    static bool isAvailable();

    /**
     * The copy of the pyramid's picture that find() is meant for: the picture itself when its
     * longer side is at most kLongestSide pixels, otherwise reduced to that side by area
     * averaging. A null image for a null pyramid. Safe on any thread.
     */
    static QImage reducedCopy(const PicturePyramid &pyramid);

    /**
     * Loads the detector's model, once per process (a third of a second): the first find()
     * does it otherwise. Safe on any thread; nothing in a build without a detector.
     */
    static void prepare();

    /**
     * The faces in @p image, in its pixels, largest first; faces much less certain than the
     * most certain one are left out, so that a badge or a pattern seen as a weak face beside a
     * clear one does not count. Faces from about 6 % of the longer side of a kLongestSide
     * copy upwards are found. Empty for a null image or a build without a detector.
     */
    static QVector<QRectF> find(const QImage &image);
};
