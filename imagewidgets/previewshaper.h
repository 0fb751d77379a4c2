#pragma once

#include <QPixmap>
#include <QSize>

/**
 * Shapes crop results into the previews both panels show beside their crop views.
 *
 * Every operation first averages the source down to just cover the preview's device pixels,
 * keeping its aspect ratio and centring it: a preview never distorts the picture, and a painter
 * that shrinks a large picture in one go would sample it and show moiré.
 */
class PreviewShaper
{
public:
    /** Corner radius of rounded-square windows and previews, in per cent of half the side. */
    static constexpr qreal kRoundedSquareRadius = 20;

    /**
     * The circular avatar preview of logical size @p size, drawn for a screen of device pixel
     * ratio @p screenRatio. A null pixmap for a null source.
     */
    static QPixmap circle(const QPixmap &source, const QSize &size, double screenRatio);

    /**
     * The rounded-square preview: an image of @p size × @p screenRatio device pixels (each side
     * rounded), transparent outside the rounded corners, with device pixel ratio 1 (a preview
     * label stretches it to its logical size). A null source gives a fully transparent image.
     */
    static QPixmap roundedSquare(const QPixmap &source, const QSize &size, double screenRatio);

    /**
     * The rounded-corner cover preview of logical size @p size for a label of device pixel
     * ratio @p ratio, with the host's default corner radius, or @p radius logical pixels.
     * A null pixmap for a null source.
     */
    static QPixmap roundedCover(const QPixmap &source, const QSize &size, double ratio);
    static QPixmap roundedCover(const QPixmap &source, const QSize &size, double ratio, int radius);
};
