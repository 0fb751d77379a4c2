#pragma once

#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QTransform>

class CustomGraphicsPixmapItem;
class QGraphicsView;
class QSlider;

/**
 * Where a crop view stands: its picture, zoom, scroll position and zoom slider, kept so that a
 * picture shown in its place can be undone, or to tell whether the user has moved it since.
 */
class CropViewState
{
public:
    CropViewState() = default;
    /** The state of @p view, which shows @p item's picture and is zoomed by @p slider. */
    CropViewState(const QGraphicsView *view, const CustomGraphicsPixmapItem *item,
                  const QSlider *slider);

    QPixmap picture() const { return m_picture; }

    /** Whether @p other shows the same place at the same zoom step. */
    bool samePlace(const CropViewState &other) const;

    /**
     * Puts the zoom, the scroll position and the slider (without its signal) back; the caller
     * has put the picture back first, so that the view's scroll range is the picture's again.
     */
    void restore(QGraphicsView *view, QSlider *slider) const;

    /**
     * Centres @p view on the point that was @p middle of a picture of @p from pixels, in a
     * picture of @p to pixels that shows the same (a reduced copy replaced by the full one).
     */
    static void centreOnSame(QGraphicsView *view, const QPointF &middle, const QSizeF &from,
                             const QSizeF &to);

    /** The picture point under the middle of @p view's viewport. */
    static QPointF middle(const QGraphicsView *view);

private:
    QPixmap m_picture;
    QTransform m_transform;
    QPoint m_scroll;
    int m_slider = 0;
};
