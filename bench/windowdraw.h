#pragma once

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>

class PanelRig;

/**
 * The baseline of the step, repaint and finished-picture rows: one smooth draw of the crop
 * window's source rectangle of the full picture into an image of the window's size.
 */
class WindowDraw
{
public:
    explicit WindowDraw(const PanelRig &rig);
    void operator()();
    bool valid() const { return !m_picture.isNull() && !m_source.isEmpty(); }

private:
    QPixmap m_picture;
    QRect m_source;
    QImage m_target;
    QPainter m_painter;
};
