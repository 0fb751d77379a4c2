/*
 * Records a crop view's pixmap, transform, scroll offsets and slider value at construction, to be
 * compared or written back later. The static helpers carry the view's middle over to a picture of
 * another size: middle() reads the point, and centreOnSame() scales it and centres on it.
 */
#include "cropviewstate.h"

#include "customgraphicspixmapitem.h"

#include <QGraphicsView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>

namespace {

QPoint scrollOf(const QGraphicsView *view)
{
    return QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
}

} // namespace

CropViewState::CropViewState(const QGraphicsView *view, const CustomGraphicsPixmapItem *item,
                             const QSlider *slider)
    : m_picture(item->pixmap())
    , m_transform(view->transform())
    , m_scroll(scrollOf(view))
    , m_slider(slider->value())
{}

bool CropViewState::samePlace(const CropViewState &other) const
{
    return m_scroll == other.m_scroll && m_slider == other.m_slider &&
           m_transform == other.m_transform;
}

void CropViewState::restore(QGraphicsView *view, QSlider *slider) const
{
    // The transform goes first: it decides the scroll bars' ranges and its anchor may move them,
    // so offsets written earlier could be clamped or shifted.
    view->setTransform(m_transform);
    view->horizontalScrollBar()->setValue(m_scroll.x());
    view->verticalScrollBar()->setValue(m_scroll.y());
    const QSignalBlocker blocker(slider);
    slider->setValue(m_slider);
}

void CropViewState::centreOnSame(QGraphicsView *view, const QPointF &middle, const QSizeF &from,
                                 const QSizeF &to)
{
    if (from.isEmpty())
        return;
    // Each axis scales on its own: (100, 50) in 400x300 becomes (400, 200) in 1600x1200.
    view->centerOn(middle.x() * to.width() / from.width(),
                   middle.y() * to.height() / from.height());
}

QPointF CropViewState::middle(const QGraphicsView *view)
{
    // The exact middle: an odd viewport has no middle pixel, and the full picture must sit
    // where the first one sat to the view pixel.
    return view->viewportTransform().inverted().map(QRectF(view->viewport()->rect()).center());
}
