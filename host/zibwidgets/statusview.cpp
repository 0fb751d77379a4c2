/*
 * Paints one line of text centred in the widget, with a turning ring above it while busy. The two
 * setters store the text and the mode; they and the show and hide events start or stop a single
 * timer, whose ticks advance the angle that painting reads.
 */
#include "statusview.h"

#include "coverlibrarylook.h"

#include <globalstyle.h>

#include <QPainter>
#include <QTimerEvent>

using namespace CoverLibraryLook;

namespace {

constexpr int kTurnMs = 50;

} // namespace

StatusView::StatusView()
{
    GlobalStyle::getInstance()->applyCurrentFontSize(this, 12, QFont::Normal);
}

void StatusView::setBusy(const QString &text)
{
    m_text = text;
    m_busy = true;
    // Reads m_busy, so the flag has to be set before this call.
    turnWhileSeen(isVisible());
    update();
}

void StatusView::setMessage(const QString &text)
{
    m_text = text;
    m_busy = false;
    turnWhileSeen(isVisible());
    update();
}

void StatusView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    turnWhileSeen(true);
}

void StatusView::hideEvent(QHideEvent *event)
{
    // Also a minimised window's, which still counts as visible.
    QWidget::hideEvent(event);
    turnWhileSeen(false);
}

void StatusView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // 12 degrees a tick makes a full turn in 30 ticks, 1.5 seconds.
    m_angle = (m_angle + 12) % 360;
    update();
}

// A hidden widget's repaint costs nothing, but each tick still wakes the event loop, twenty
// times a second, beside whatever else the window runs (a live camera image).
void StatusView::turnWhileSeen(bool seen)
{
    if (m_busy && seen) {
        // Starting a running timer again would restart its interval and delay the next step.
        if (!m_timer.isActive())
            m_timer.start(kTurnMs, this);
    } else {
        m_timer.stop();
    }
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
        // Inset by half the pen's width, so the stroke stays inside the ring's square.
        painter.drawEllipse(ring.adjusted(1.5, 1.5, -1.5, -1.5));
        painter.setPen(QPen(accent(), 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts sixteenths of a degree counter-clockwise; the minus sign turns the arc
        // clockwise.
        painter.drawArc(ring.adjusted(1.5, 1.5, -1.5, -1.5), -m_angle * 16, 100 * 16);
        top += side + 12;
    }
    painter.setPen(hint());
    painter.drawText(QRect(0, top, width(), textHeight), Qt::AlignCenter, m_text);
}
