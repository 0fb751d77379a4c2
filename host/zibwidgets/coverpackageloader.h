#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVector>

#include <atomic>

/** One picture of a cover package: its file and the small picture shown in the grid. */
struct CoverEntry
{
    QString path;     ///< canonical path of the file, always inside its package folder
    QImage thumbnail; ///< decoded at reduced size; null while the grid decodes it on demand
    QUrl url;         ///< where a downloaded picture came from; empty for a local file
    QSize shape;      ///< the thumbnail's size where it was decoded and let go; else empty
};

/** One package: a sub-folder of the package directory. */
struct CoverPackage
{
    QString name;
    QString folder; ///< canonical path
    QVector<CoverEntry> entries;
};

/**
 * Reads cover packages from disk. Pure functions on files and QImage, so that they can run on
 * any thread; nothing here touches a widget or a QPixmap. Internal to the widget kit.
 */
class CoverPackageLoader
{
public:
    /** File suffixes (lower case) that count as pictures: those of the formats Qt can read. */
    static QStringList pictureSuffixes();

    /**
     * The packages of @p directory with their names and picture paths in display order, without
     * thumbnails. Entries that resolve outside their package folder are left out, as are package
     * folders that resolve outside @p directory.
     */
    static QVector<CoverPackage> scan(const QString &directory);

    /**
     * The picture at @p path decoded at a size that covers @p size (never larger than the file
     * itself), turned upright. Null for anything that is no readable picture.
     */
    static QImage thumbnail(const QString &path, const QSize &size);

    /**
     * scan() plus the thumbnail of each package's first readable picture: unreadable pictures
     * before it are dropped, and packages without any; later pictures are left undecoded. Stops
     * early, returning what it has, once @p cancelled becomes true.
     */
    static QVector<CoverPackage> load(const QString &directory, const QSize &thumbnailSize,
                                      const std::atomic_bool &cancelled);
};
