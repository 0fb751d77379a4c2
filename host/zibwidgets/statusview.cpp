/*
 * Paints a centred status text, with a turning ring above it while busy. The two setters swap the
 * text and start or stop a timer, whose ticks advance the angle and repaint.
 */
#include "statusview.h"

#include "coverlibrarylook.h"

#include <globalstyle.h>

#include <QPainter>

using namespace CoverLibraryLook;

StatusView::StatusView()
{
    m_timer.setInterval(50);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        // 12 degrees every 50 ms makes 30 steps, a full turn in about 1.5 seconds.
        m_angle = (m_angle + 12) % 360;
        update();
    });
    GlobalStyle::getInstance()->applyCurrentFontSize(this, 12, QFont::Normal);
}

void StatusView::setBusy(const QString &text)
{
    m_text = text;
    m_busy = true;
    m_timer.start();
    update();
}

void StatusView::setMessage(const QString &text)
{
    m_text = text;
    m_busy = false;
    m_timer.stop();
    update();
}

void StatusView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = 26;
    const int textHeight = fontMetrics().height();
    const int blockHeight = m_busy ? side + 12 + textHeight : textHeight;
    int top = (height() - blockHeight) / 2;
    if (m_busy) {
        const QRectF ring(width() / 2.0 - side / 2.0, top, side, side);
        painter.setPen(QPen(track(), 3));
        // The 1.5 inset is half the pen's width and keeps the stroke inside the 26-pixel square.
        painter.drawEllipse(ring.adjusted(1.5, 1.5, -1.5, -1.5));
        painter.setPen(QPen(accent(), 3, Qt::SolidLine, Qt::RoundCap));
        // drawArc() counts sixteenths of a degree counter-clockwise; the minus turns the ring
        // clockwise.
        painter.drawArc(ring.adjusted(1.5, 1.5, -1.5, -1.5), -m_angle * 16, 100 * 16);
        top += side + 12;
    }
    painter.setPen(hint());
    painter.drawText(QRect(0, top, width(), textHeight), Qt::AlignCenter, m_text);
}
