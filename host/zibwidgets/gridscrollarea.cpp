/*
 * Hosts the cover grid in a frameless, transparent scroll area with a thin vertical bar. The
 * grid's layout follows the viewport: a viewport resize hands the new width to the grid before the
 * base class handles the event.
 */
#include "gridscrollarea.h"

#include "covergrid.h"

#include <QEvent>

GridScrollArea::GridScrollArea(CoverGrid *grid)
    : m_grid(grid)
{
    // The scroll area takes ownership of the grid here; m_grid is only a shortcut to it.
    setWidget(grid);
    // The area must not stretch the grid to the viewport, as the grid is laid out through
    // relayout() instead.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    grid->setAutoFillBackground(false);
    setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; }"
                       "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: #D8D8D8; border-radius: 3px;"
                       " min-height: 32px; }"
                       "QScrollBar::handle:vertical:hover { background: #BBBBBB; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                       " { background: transparent; }"));
}

bool GridScrollArea::viewportEvent(QEvent *event)
{
    // The viewport also narrows when the scroll bar appears, without a resize of the area.
    // A taller viewport shows more rows, which need cells.
    if (event->type() == QEvent::Resize)
        m_grid->relayout(viewport()->width());
    return QScrollArea::viewportEvent(event);
}
