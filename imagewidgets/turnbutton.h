#pragma once

#include <QAbstractButton>
#include <QPixmap>

class QPainter;

/**
 * The small round button over a crop view's corner that turns the picture a quarter turn
 * clockwise: a dark translucent disc, as the shade beneath it, with a light arrow bent
 * clockwise, so that it reads over any picture. It takes no focus: the view keeps it, and with
 * it the keys that zoom and turn.
 *
 * The button is a widget for the pointer, the tooltip and accessibility, but its look is put on
 * by the widget beneath it, in that widget's own paint (see paintOver()): a translucent widget
 * that painted itself would begin a painter of its own at every repaint of the view beneath it,
 * a drag's included.
 */
class TurnButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TurnButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

    /**
     * Puts the button's look, at rest or under the pointer, on @p painter, which paints
     * @p beneath, a widget the button lies over, untransformed and composing source over; in
     * @p beneath's logical pixels. Puts nothing on while the button is hidden.
     */
    void paintOver(QPainter &painter, const QWidget &beneath);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QPixmap &look();
    void drawLook(QPainter &painter, bool hovered) const;

    // As drawn at rest and under the pointer, at the screen's pixel ratio.
    QPixmap m_looks[2];
};
