#include "pendingfullpicture.h"

#include "cropview.h"
#include "cropviewstate.h"
#include "customgraphicspixmapitem.h"
#include "fullpicture.h"
#include "pictureopener.h"

#include <QGraphicsView>
#include <QSlider>

struct PendingFullPicture::Load
{
    std::unique_ptr<FullPicture> full;
    qint64 pictureKey = 0;
    // The view as the first picture came in, to tell whether the user has moved it since.
    CropViewState shown;
    // What the first picture replaced, put back if the full load refuses the file.
    CropViewState before;
    double scale = 1.0;
    double minScale = 1.0;
    Undo undo;
};

PendingFullPicture::PendingFullPicture(Panel panel)
    : m_panel(std::move(panel))
{
}

PendingFullPicture::~PendingFullPicture() = default;

void PendingFullPicture::start(std::unique_ptr<FullPicture> full,
                               const std::function<void()> &showFirst, Undo undo)
{
    auto load = std::make_unique<Load>();
    load->before = CropViewState(m_panel.view, m_panel.item, m_panel.slider);
    load->scale = *m_panel.scale;
    load->minScale = *m_panel.minScale;
    load->undo = std::move(undo);
    showFirst();
    load->pictureKey = m_panel.item->pixmap().cacheKey();
    load->shown = CropViewState(m_panel.view, m_panel.item, m_panel.slider);
    load->full = std::move(full);
    // The connection goes with the load, which this object owns.
    QObject::connect(load->full.get(), &FullPicture::done, m_panel.owner, [this] { take(true); });
    m_load = std::move(load);
}

void PendingFullPicture::drop()
{
    m_load.reset();
}

// @p framing: the full picture came of itself, and faces may be looked for; one that a zoom or
// OK waited for is framed as the user has it.
bool PendingFullPicture::take(bool framing)
{
    std::unique_ptr<Load> load = std::move(m_load);
    if (!load)
        return true;
    QGraphicsView *view = m_panel.view;
    // The first window, not moved since: faces are looked for in the full picture. A user who
    // has moved or zoomed it keeps that place.
    const bool untouched =
        framing && CropViewState(view, m_panel.item, m_panel.slider).samePlace(load->shown);
    const QPixmap picture = load->full->take();
    // Whatever the view got since (a camera snapshot, a library pick, the empty state) is newer.
    if (m_panel.item->pixmap().cacheKey() != load->pictureKey)
        return true;
    if (picture.isNull()) {
        undo(*load);
        PictureOpener::warnRefused(m_panel.owner);
        return false;
    }
    // Its copies of earlier pictures go before the full picture's previews take their memory.
    load.reset();
    // In place of the first picture, under the same window: the same place of the picture stays
    // in the middle of the view, at the same zoom step.
    const QSizeF reduced = m_panel.item->pixmap().size();
    const QPointF middle = CropViewState::middle(view);
    m_panel.setPixmap(picture);
    *m_panel.minScale = CropView::fit(view, m_panel.item, m_panel.cropWindow());
    *m_panel.scale = CropView::zoomTo(view, *m_panel.minScale, m_panel.slider->value());
    CropViewState::centreOnSame(view, middle, reduced, picture.size());
    m_panel.swapped(picture, untouched);
    return true;
}

void PendingFullPicture::undo(const Load &was)
{
    if (was.undo.first)
        was.undo.first();
    m_panel.setPixmap(was.before.picture());
    was.before.restore(m_panel.view, m_panel.slider);
    *m_panel.scale = was.scale;
    *m_panel.minScale = was.minScale;
    if (was.undo.then)
        was.undo.then();
}
