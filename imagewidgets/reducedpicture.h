#pragma once

#include <QImage>
#include <QSize>

class QString;

/**
 * A first, reduced decode of a large JPEG, for the moments before its full decode is in: libjpeg
 * scales by 1/2, 1/4 or 1/8 while it decodes, at a fraction of the full decode's time and memory.
 */
class ReducedPicture
{
public:
    /**
     * The largest of 8, 4 and 2 by which an upright picture of @p upright pixels can be divided
     * and still give at least @p need pixels in both directions once it covers a window of
     * @p need pixels (the fitted window, in device pixels); 1 when none can.
     */
    static int divisorFor(const QSize &upright, const QSize &need);

    /**
     * The JPEG file @p path decoded at the divisor that divisorFor() gives for @p need, upright
     * as its EXIF orientation says; its size is the file's divided by the divisor, rounded
     * down. A null image for anything else, which is left to the full decode to
     * read or refuse: a file that is no sequential JPEG by its content (a progressive one's
     * reduced decode holds all its coefficients, more memory than its full picture), one with
     * no reduction to gain, one that declares more pixels than a picture may have or more than
     * its data can hold.
     */
    static QImage read(const QString &path, const QSize &need);

    /**
     * The divisor read() would decode @p path at for @p need, told from the file's header alone;
     * 1 where read() gives a null image without decoding.
     */
    static int divisorOf(const QString &path, const QSize &need);

    /** @p path decoded upright at @p divisor (from divisorOf()); a null image for below 2. */
    static QImage read(const QString &path, int divisor);
};
