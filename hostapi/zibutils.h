#pragma once

#include <zibutils_export.h>

#include <QImage>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

class QWidget;

/** Static helpers of the host's utility library. */
class ZIBUTILS_EXPORT ZibUtils
{
public:
    /** A picture file format that loadFromPath reads. */
    struct PictureFormat
    {
        QString name;         // as users know it: "JPEG", "HEIC", "JPEG XL"
        QStringList suffixes; // lower-case file name suffixes without the dot, usual one first
    };

    /**
     * The formats that loadFromPath and readPicture accept, in the order a dialog lists them:
     * JPEG, PNG, GIF (its first frame), BMP, WebP, HEIF/HEIC, AVIF, TIFF and JPEG XL, each only
     * while an image plugin that reads it is present in this process. A file in any other format
     * is refused, whatever its name; the format is told from the file's content.
     */
    static QVector<PictureFormat> pictureFormats();

    /**
     * The picture in the file at @p path, turned upright by its EXIF or HEIF orientation, in its
     * own pixels (device pixel ratio 1, also for a file named "...@2x.png"). Returns a null pixmap
     * for anything that is not a readable picture (missing, empty, truncated, in a format outside
     * pictureFormats(), or with an absurd declared size, which is refused before decoding).
     *
     * A picture may have at most 100 million pixels and 32768 on each side. A JPEG within the side
     * limit but above the pixel limit is decoded at a half, a quarter, ... of its size, the
     * mildest reduction that brings it under the limit; other formats above it are refused.
     * Never crashes or hangs.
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
     * by an earlier call, and makes @p locale the application's default locale, whose language
     * the module's own words follow. The catalogues are compiled into this library, so nothing is
     * looked up on disk. A locale whose language is not shipped gets English. Returns whether the
     * requested language was found (the C locale counts as English); false as well when no
     * application object exists yet, in which case nothing is installed.
     */
    static bool installTranslations(const QLocale &locale = QLocale());

    /** The translated title of a message box showing @p icon. */
    static QString getMessageBoxTitle(QMessageBox::Icon icon);
};
