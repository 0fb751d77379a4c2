#pragma once

#include <QAbstractButton>
#include <QPixmap>

class QPainter;

/**
 * The small round button over a crop view's corner that turns the picture a quarter turn
 * clockwise: a dark translucent disc, as the shade beneath it, with a light arrow bent
 * clockwise, so that it reads over any picture. It takes no focus: the view keeps it, and with
 * it the keys that zoom and turn.
 */
class TurnButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TurnButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawLook(QPainter &painter, bool hovered) const;

    // As drawn at rest and under the pointer, at the screen's pixel ratio.
    QPixmap m_looks[2];
};
