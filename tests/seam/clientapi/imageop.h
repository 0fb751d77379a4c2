/*
 * Declares static functions that take a source pixmap, a size and a ratio and return a pixmap by
 * value; the overloaded pair takes fractional sizes.
 */
#pragma once

class QPixmap;
class QSize;
class QSizeF;

class ImageOp
{
public:
    static QPixmap magicAvatarSvg(const QPixmap &source, const QSize &size, double ratio);
    static QPixmap roundedRectCoursePixmap(const QPixmap &source, const QSizeF &size, double ratio);
    static QPixmap roundedRectCoursePixmap(const QPixmap &source, const QSizeF &size, double ratio,
                                           int value);
};
