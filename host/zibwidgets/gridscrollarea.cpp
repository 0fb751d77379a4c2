#include "gridscrollarea.h"

#include "covergrid.h"
#include "coverlibrarylook.h"

#include <QEvent>

GridScrollArea::GridScrollArea(CoverGrid *grid)
    : m_grid(grid)
{
    setWidget(grid);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    grid->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") +
                  CoverLibraryLook::scrollBarStyle(32));
}

bool GridScrollArea::viewportEvent(QEvent *event)
{
    // The viewport also narrows when the scroll bar appears, without a resize of the area.
    // A taller viewport shows more rows, which need cells.
    if (event->type() == QEvent::Resize)
        m_grid->relayout(viewport()->width());
    return QScrollArea::viewportEvent(event);
}
