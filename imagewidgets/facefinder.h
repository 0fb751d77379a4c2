#pragma once

#include <QImage>
#include <QRectF>
#include <QVector>

class PicturePyramid;

/**
 * Finds frontal faces in a picture, in the process, with no model file and no network. Slow
 * (a tenth of a second or more for a few million pixels, on two cores): never to be called on
 * the GUI thread of a panel.
 */
class FaceFinder
{
public:
    /**
     * The longest side, in pixels, of the copy that faces are looked for in: the detector's
     * smallest face, about 64 pixels across, is 2.5 % of it.
     */
    static constexpr int kLongestSide = 2560;
    /** How many times a small picture is enlarged at most for its copy. */
    static constexpr int kMostEnlargement = 2;

    /** Whether this build has a detector; without one find() never finds anything. */
    static bool isAvailable();

    /**
     * The grey copy of the pyramid's picture that find() is meant for: scaled to kLongestSide
     * pixels on its longer side, reduced by area averaging or enlarged smoothly, but enlarged at
     * most kMostEnlargement times (a face a few pixels wide in a small picture is none anyone
     * could find). A null image for a null pyramid. Safe on any thread.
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
     * clear one does not count. Faces from about 64 pixels across upwards are found. The search
     * takes the calling thread and one more of its own. Empty for a null image or a build
     * without a detector.
     */
    static QVector<QRectF> find(const QImage &image);
};
