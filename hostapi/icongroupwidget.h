#pragma once

#include <zibwidgets_export.h>

#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <memory>

/**
 * The cover library: a grid of picture packages that the widget loads by itself, off the GUI
 * thread. Each sub-folder of the package directory is a package; an optional package.json
 * ({"name": "...", "images": ["a.png", ...]}) gives its name and picture order.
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

    /** True when loading has ended and no package holds a picture. */
    bool isEmpty() const;
    /** True once loading has ended. */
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
    /** The user picked a picture: the full picture and its file address. */
    void currentSelectedImageChanged(const QPixmap &pixmap, const QUrl &url);
    /** Loading has ended, also when there was nothing to load. */
    void packagesLoadedFinished();

private:
    struct Private;

    void onLoadingFinished();
    void showPackage(int index);
    void pickPicture(int index);
    void updateSelectionMarks();

    // Packages, the loader's state and the grid's widgets; kept out of this header because
    // their types are the library's own.
    std::unique_ptr<Private> m_d;
};
