#pragma once

#include <QColor>

class QEvent;
class QPainter;
class QWidget;

/**
 * A flat colour that a widget paints under its own content, so that the widget can declare
 * itself opaque (Qt::WA_OpaquePaintEvent): a repaint of it then no longer repaints the
 * backgrounds and style-sheet shapes of the widgets beneath it, which for a label repainted on
 * every camera frame costs more than the label itself. Only right where the widgets beneath show
 * exactly that colour under the whole widget; without a colour nothing changes.
 */
class OpaqueBackdrop
{
public:
    /**
     * Gives @p widget the backdrop @p colour; an invalid or translucent colour takes it away and
     * lets the widgets beneath show through again.
     */
    void set(QWidget *widget, const QColor &colour);
    /** The colour painted, or an invalid colour while there is none. */
    QColor colour() const { return m_colour; }

    /**
     * To be called after the widget's own event() has handled @p event: polishing by a style
     * sheet clears the opaque attribute of a widget whose rule has a transparent background.
     */
    void keep(QWidget *widget, const QEvent *event) const;

    /** Fills the whole of @p widget with the colour, if there is one, through @p painter. */
    void fill(QPainter &painter, const QWidget *widget) const;

private:
    QColor m_colour;
};
