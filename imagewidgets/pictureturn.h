#pragma once

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QTransform>
#include <QWidget>

class QAbstractButton;
class QGraphicsView;
class QPainter;
class TurnButton;

/**
 * How far a crop view's picture is turned, in quarter turns clockwise, and the button that
 * turns it. The turn is the view's, not the picture's: the view's transform turns what it
 * shows, the crop is still taken in the unturned picture's pixels, and what is made from the
 * crop (previews, the finished picture) is turned once it is small. A picture replaced by
 * another of the same size (a sharper copy of it) keeps the turn; an owner that takes in a new
 * picture sets it back to none.
 */
class PictureTurn : public QObject
{
    Q_OBJECT

public:
    /** Turns the picture of @p view, whose lifetime it shares (the view becomes its parent). */
    explicit PictureTurn(QGraphicsView *view);
    ~PictureTurn() override;

    /** The turn of @p view, or null for a view that has none. */
    static PictureTurn *of(const QGraphicsView *view);
    /** The quarter turns of @p view, 0 to 3; 0 for a view without a turn. */
    static int quartersOf(const QGraphicsView *view);

    int quarters() const { return m_quarters; }
    /** Sets the turn, any number of quarters (negative ones counter-clockwise), kept as 0 to 3. */
    void setQuarters(int quarters);

    /** Shows the button while the view shows a picture the user may turn; hidden at first. */
    void setOffered(bool offered);
    QAbstractButton *button() const;
    /**
     * Puts the button's look on @p painter, which paints the viewport of @p view, while the
     * button shows; nothing for a view without a turn. The viewport's paint calls it last.
     */
    static void paintButtonOver(const QGraphicsView *view, QPainter &painter);

    /**
     * What a turn aims to keep: the picture point under the window's centre, and the zoom; and
     * the view it started from, which a turn back to it shows again exactly.
     */
    struct Aim
    {
        QPointF centre; // in scene (picture) pixels
        double scale = 0;
        bool fitted = false; // at the fit, whatever scale that is for the turned picture
        int quarters = 0;
        QPoint scroll;
    };
    /**
     * What the last turn aimed at, while the view still shows what that turn left, from
     * @p scroll at @p scale; otherwise @p shown, what the view shows now. A turn may have had
     * to clamp its aim (a zoom below the turned picture's fit, a centre the turned picture
     * cannot cover the window around) or round it to whole scroll offsets: the next turns then
     * aim at the first aim, and four turns come back to the very crop they started from.
     */
    Aim aimFor(const Aim &shown, const QPoint &scroll, double scale) const;
    /** A turn aimed at @p aim and left the view at @p scroll and @p scale. */
    void aimed(const Aim &aim, const QPoint &scroll, double scale);

    /** The rotation of @p quarters clockwise quarter turns, on screen (y down). */
    static QTransform rotation(int quarters);
    /** The scale of a view transform that may be turned. */
    static double scaleOf(const QTransform &transform);
    /** @p size turned by @p quarters: its sides swapped for an odd number. */
    static QSize turnedSize(const QSize &size, int quarters);
    static QSizeF turnedSize(const QSizeF &size, int quarters);
    /** @p picture turned by @p quarters, every pixel moved whole; @p picture itself for none. */
    static QImage turned(const QImage &picture, int quarters);
    static QPixmap turned(const QPixmap &picture, int quarters);

signals:
    /** The button was pressed: the owner turns the picture one quarter clockwise. */
    void turnRequested(int quarters);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QGraphicsView> m_view;
    QPointer<QWidget> m_viewport;
    TurnButton *m_button = nullptr;
    int m_quarters = 0;
    bool m_offered = false;
    // The last turn's aim, and where it left the view.
    Aim m_aim;
    QPoint m_scroll;
    double m_scale = 0;
    bool m_aimed = false;
};
