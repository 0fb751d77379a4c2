#pragma once

#include <zibutils_export.h>

#include <QMessageBox>
#include <QPixmap>
#include <QString>

class QWidget;

/** Static helpers of the host's utility library. */
class ZIBUTILS_EXPORT ZibUtils
{
public:
    /**
     * The picture in the file at @p path, turned upright by its EXIF orientation. Returns a null
     * pixmap for anything that is not a readable picture (missing, empty, truncated, unsupported,
     * or with an absurd declared size, which is refused before decoding). Never crashes or hangs.
     */
    static QPixmap loadFromPath(const QString &path);

    /** Device pixel ratio of the screen @p widget is on; 1.0 for a null widget. */
    static double screenDeviceRatio(QWidget *widget);

    /** The translated title of a message box showing @p icon. */
    static QString getMessageBoxTitle(QMessageBox::Icon icon);
};
