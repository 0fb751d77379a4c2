#pragma once

#include <zibutils_export.h>

#include <QPixmap>
#include <QSize>
#include <QSizeF>

/** Picture operations of the host. Results are drawn at device-pixel size and carry @p ratio. */
class ZIBUTILS_EXPORT ImageOp
{
public:
    /**
     * A circular avatar of logical @p size: @p source scaled to fill it, transparent outside the
     * circle, antialiased edge; the result is size × ratio device pixels with that device pixel
     * ratio. A null source gives a null pixmap.
     */
    static QPixmap magicAvatarSvg(const QPixmap &source, const QSize &size, double ratio);

    /** A rounded-corner picture of logical @p size with the default corner radius. */
    static QPixmap roundedRectCoursePixmap(const QPixmap &source, const QSizeF &size, double ratio);
    /** As above with a corner radius of @p radius logical pixels. */
    static QPixmap roundedRectCoursePixmap(const QPixmap &source, const QSizeF &size, double ratio,
                                           int radius);
};
