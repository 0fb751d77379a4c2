#pragma once

#include <zibwidgets_export.h>

#include <QPixmap>
#include <QUrl>
#include <QWidget>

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

signals:
    /** The user picked a picture: the full picture and its file address. */
    void currentSelectedImageChanged(const QPixmap &pixmap, const QUrl &url);
    /** Loading has ended, also when there was nothing to load. */
    void packagesLoadedFinished();
};
