#pragma once

#include <zibutils_export.h>

#include <QImage>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QSize>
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

    /**
     * The picture that loadFromPath would give, refused for the same reasons, as a QImage so that
     * it can be read off the GUI thread. With a valid @p coverSize it is decoded at the smallest
     * size that still covers @p coverSize (never larger than the file's own size): the fast way
     * to a thumbnail.
     */
    static QImage readPicture(const QString &path, const QSize &coverSize = QSize());

    /** Device pixel ratio of the screen @p widget is on; 1.0 for a null widget. */
    static double screenDeviceRatio(QWidget *widget);

    /**
     * Installs the module's catalogues (the texts behind its identifiers, and the captions of its
     * form and of the host widgets) for @p locale into the application, replacing any installed
     * by an earlier call. The catalogues are compiled into this library, so nothing is looked up
     * on disk. A locale whose language is not shipped gets English. Returns whether the
     * requested language was found (the C locale counts as English); false as well when no
     * application object exists yet, in which case nothing is installed.
     */
    static bool installTranslations(const QLocale &locale = QLocale());

    /** The translated title of a message box showing @p icon. */
    static QString getMessageBoxTitle(QMessageBox::Icon icon);
};
