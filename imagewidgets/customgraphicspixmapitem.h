#pragma once

#include "avatartype.h"
#include "coveragemask.h"
#include "picturepyramid.h"
#include "shademask.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QPointer>

/**
 * The picture of a crop view, with a translucent shade outside a window shaped by the avatar
 * type.
 *
 * The item never moves, scales or handles input: its owner puts it alone at the scene origin,
 * makes the scene rectangle the picture's rectangle and lets the view drag (hand-drag scrolling)
 * and zoom (the view's transform, which may also turn it by quarter turns). While it knows its
 * view, it draws the picture pixels that the view shows stretched over the whole viewport, so the
 * viewport shows exactly the crop of CropGeometry. The owner should give its view
 * QGraphicsView::FullViewportUpdate: the shade is laid in viewport coordinates, and a scroll that
 * blits the viewport would drag it along.
 */
class CustomGraphicsPixmapItem : public QGraphicsPixmapItem
{
public:
    explicit CustomGraphicsPixmapItem(QGraphicsItem *parent = nullptr);
    explicit CustomGraphicsPixmapItem(const QPixmap &pixmap, QGraphicsItem *parent = nullptr);
    ~CustomGraphicsPixmapItem() override;

    /**
     * Makes @p pixmap the picture, in its own pixels: a pixmap of another device pixel ratio
     * (an "@2x" file, a HiDPI host's picture) is taken with ratio 1, so that one picture pixel is
     * one scene unit and the item's rectangle is the scene rectangle the owner sets. Hides the
     * base class's operation on purpose: every picture a crop view gets goes through here.
     */
    void setPixmap(const QPixmap &pixmap);

    /** Chooses the shape of the clear window; takes effect on the next repaint. */
    void setAvatarType(AvatarType type);
    /** The view whose visible part is drawn; held weakly, never owned. */
    void setGraphicsView(QPointer<QGraphicsView> view);
    /** Whether the shade is drawn; schedules no repaint (the owner updates its viewport). */
    void setMaskVisible(bool visible);
    /**
     * The flat colour that the view's surroundings show through the viewport's rounded corners.
     * With one set, the viewport is drawn opaque while it shows a picture, the corners blended
     * with @p colour, so that a repaint does not redraw the widgets behind it; with none (the
     * default), the corners are left transparent.
     */
    void setBackdrop(const QColor &colour);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    /**
     * The reduced copies of the item's picture, built on first use after each new picture and
     * kept until the next one: the crop view's repaints and the owners' previews read them.
     */
    const PicturePyramid &pyramid() const;

private:
    void paintFrame(QPainter &painter, QWidget *widget);
    // What a frame's picture is drawn from, worked out once for all the frame's bands: a level
    // of the pyramid, or the picture itself (no level), and where in it.
    struct PictureDraw
    {
        const QImage *level = nullptr;
        QRectF source;  // in the level's pixels, or the picture's
        QRectF target;  // in the frame, turned back for a turned view
        QPointF centre; // the frame's middle, which a turned view turns about
        int quarters = 0;
    };
    PictureDraw planPicture(const QRect &source, const QRect &target, int quarters) const;
    void drawPicture(QPainter &painter, const QPixmap &picture, const PictureDraw &draw) const;
    void layShade(QImage &frame);
    void cutCorners(QImage &frame);
    void paintShade(QWidget *widget);
    void updateViewportOpacity();

    // What the viewport's frame was last drawn from.
    struct FrameKey
    {
        qint64 picture = 0;
        QRect source;
        QSize size;
        bool shaded = false;
        int avatarType = -1;
        QRgb backdrop = 0;
        int quarters = 0;
        bool operator==(const FrameKey &other) const
        {
            return picture == other.picture && source == other.source && size == other.size &&
                   shaded == other.shaded && avatarType == other.avatarType &&
                   backdrop == other.backdrop && quarters == other.quarters;
        }
    };

    int m_avatarType = SquareAvatar;
    // The shade outside the window, kept while the viewport keeps its size.
    ShadeMask m_shade;
    QPointer<QGraphicsView> m_graphicsView;
    bool m_maskVisible = true;
    QColor m_backdrop;
    QImage m_frame;
    FrameKey m_frameKey;
    CoverageMask m_cornerMask;
    mutable PicturePyramid m_pyramid;
    mutable qint64 m_pyramidKey = 0;
};
