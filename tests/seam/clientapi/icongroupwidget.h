/*
 * Declares a widget whose selection is a pair of package and image indexes, handed out through
 * reference parameters and set by value, with signals for a changed picture and for finished
 * loading.
 */
#pragma once

#include <QWidget>

class QPixmap;
class QUrl;

class IconGroupWidget : public QWidget
{
    Q_OBJECT

public:
    explicit IconGroupWidget(QWidget *parent);

    bool isEmpty();
    bool isLoaded();
    QString getCurrentName();
    void getCurrentSelected(int &packageIndex, int &imageIndex);
    void setCurrentSelected(int packageIndex, int imageIndex);

signals:
    void currentSelectedImageChanged(const QPixmap &pixmap, const QUrl &url);
    void packagesLoadedFinished();
};
