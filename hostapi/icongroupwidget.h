#pragma once

#include <zibwidgets_export.h>

#include <QPixmap>
#include <QUrl>
#include <QVector>
#include <QWidget>

#include <memory>

struct CoverPackage;

/**
 * The cover library: a grid of picture packages that the widget loads by itself, off the GUI
 * thread, once it is first shown or asked whether it has loaded. Each sub-folder of the package
 * directory is a package; an optional package.json ({"name": "...", "images": ["a.png", ...]})
 * gives its name and picture order. With a package index set, the packages are downloaded
 * instead, verified and kept in the user's cache. Thumbnails are decoded only for the pictures
 * in sight and a screen beyond, into a cache of 64 MB at most; a picture is read whole only
 * when it is clicked.
 */
class ZIBWIDGETS_EXPORT IconGroupWidget : public QWidget
{
    Q_OBJECT

public:
    explicit IconGroupWidget(QWidget *parent = nullptr);
    ~IconGroupWidget() override;

    /** The package directory for grids created afterwards; empty restores the default. */
    static void setPackageDirectory(const QString &path);
    /** The directory new grids load from. */
    static QString packageDirectory();

    /**
     * The address (http, https or file) of the JSON package index that grids created afterwards
     * download from, in place of the package directory; an empty address restores the directory.
     * Pictures are kept under the cache location's "covers" folder, and the last index and
     * pictures that arrived whole stand in when the index cannot be reached.
     */
    static void setPackageIndexUrl(const QUrl &url);
    static QUrl packageIndexUrl();
    /**
     * How long, in milliseconds, a download may go without receiving a byte before it is given
     * up (15 000 unless set); for grids created afterwards.
     */
    static void setTransferTimeout(int milliseconds);

    /** True when loading has ended and no package holds a picture; starts loading. */
    bool isEmpty() const;
    /** True once loading has ended; starts loading. */
    bool isLoaded() const;
    /** Name of the current package, empty when there is none. */
    QString getCurrentName() const;
    /** Writes the selection (package index, picture index); leaves -1 where nothing is selected. */
    void getCurrentSelected(int &packageIndex, int &imageIndex) const;
    /** Restores a selection; an @p imageIndex of -1 selects no picture. Emits nothing. */
    void setCurrentSelected(int packageIndex, int imageIndex);

    /** Fits the avatar maker's library page, 290 x 320; the grid reflows to any width. */
    QSize sizeHint() const override;

signals:
    /**
     * The user picked a picture: the full picture and its address, the remote one for a
     * downloaded picture (read from the cache), the file's for a local one.
     */
    void currentSelectedImageChanged(const QPixmap &pixmap, const QUrl &url);
    /** Loading has ended, also when there was nothing to load. */
    void packagesLoadedFinished();

protected:
    /** Loading starts when the grid is first shown, or first asked whether it has loaded. */
    void showEvent(QShowEvent *event) override;

private:
    struct Private;

    void startLoading();
    void dropPicture(const QString &path);
    // Each change is a package at its position in the source's order; one without pictures
    // leaves the grid.
    void updatePackages(const QVector<QPair<int, CoverPackage>> &changes);
    void insertPackage(int index, int position, const CoverPackage &package);
    void replacePackage(int index, const CoverPackage &package);
    void removePackage(int index);
    void nameChipsFrom(int index);
    void finishLoading();
    void showPackage(int index);
    // The current package's pictures, where the user has scrolled to.
    void showPictures();
    void pickPicture(int index);
    void updateSelectionMarks();

    // Packages, the loader's state and the grid's widgets; kept out of this header because
    // their types are the library's own.
    std::unique_ptr<Private> m_d;
};
