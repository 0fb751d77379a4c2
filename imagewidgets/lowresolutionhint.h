#pragma once

#include <QLabel>
#include <QPixmap>

class QGraphicsView;

/**
 * A one-line warning that lies over the bottom edge of a crop view's window while the window
 * shows too few picture pixels across for the finished picture, which would then be stretched
 * and look blurry. It is a child of the view beside its viewport, so that nothing taken from
 * the viewport or the picture (the crop, the previews, the finished picture) ever holds it, and
 * it lets the mouse and the wheel through to the picture beneath. Its words say what can help:
 * a larger picture, and zooming out where the picture is zoomed in beyond its fit.
 */
class LowResolutionHint : public QLabel
{
    Q_OBJECT

public:
    /**
     * Lays a hidden hint over @p view for a finished picture @p finishedWidth pixels wide; the
     * view owns it. The view's scene is expected to hold the picture as its one pixmap item.
     */
    LowResolutionHint(QGraphicsView *view, int finishedWidth);
    ~LowResolutionHint() override;

    /** The hint laid over @p view; null for a view without one. */
    static LowResolutionHint *of(const QGraphicsView *view);
    /** refresh() of the hint laid over @p view, if it has one. */
    static void refresh(const QGraphicsView *view);
    /**
     * Tells the hint laid over @p view, if it has one, that the view's picture was fitted at
     * @p scale, the smallest scale its zoom goes to; the next refresh() words the hint by it.
     */
    static void fitted(const QGraphicsView *view, double scale);

    /**
     * Shows the hint when the window, at the view's current scale, shows fewer picture pixels
     * across than the finished picture has (a stretch below 2 % excepted); hides it otherwise,
     * without a picture, and while not watching.
     */
    void refresh();
    /**
     * The largest scale of the view at which its window still shows as many picture pixels
     * across as the finished picture needs, so that refresh() keeps the hint hidden for a
     * picture at least that wide.
     */
    double sharpestScale() const;
    /** Whether the view's picture is the user's; a built-in picture gets no warning. */
    void setWatching(bool watching);

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double shownAcross() const;
    double leastAcross() const;
    void showWords(const char *id);
    void place();

    QGraphicsView *m_view;
    QWidget *m_viewport;
    int m_finishedWidth;
    bool m_watching = true;
    // The scale the view's picture was last fitted at; 0 before the first fit.
    double m_fittedScale = 0;
    // The identifier of the words shown.
    const char *m_words = nullptr;
    // The hint as last drawn: it lies over a view that repaints at every move of the picture,
    // and laying its words out again each time would cost more than the picture's own repaint.
    QPixmap m_drawn;
};
