#pragma once

#include <QImage>
#include <QPainter>

class QWidget;

/**
 * The physical limit of a crop view's repaint: one drawImage of a ready 296 x 296 premultiplied
 * picture into an image of the viewport's size and format, as the backing store holds it. No
 * repaint that shows a new window can cost less.
 */
class ViewportBlit
{
public:
    explicit ViewportBlit(const QWidget &viewport);
    void operator()();

private:
    QImage m_window;
    QImage m_target;
    QPainter m_painter;
};
