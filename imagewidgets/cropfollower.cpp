#include "cropfollower.h"

#include "cropgeometry.h"

#include <QEvent>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QScrollBar>

CropFollower::CropFollower(QGraphicsView *view)
    : QObject(view)
    , m_view(view)
    , m_viewport(view->viewport())
{
    // Keys, programmatic centring and the hand drag all scroll through the scroll bars, also
    // while they are switched off.
    for (QScrollBar *bar : {view->horizontalScrollBar(), view->verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] { markChanged(); });
    m_viewport->installEventFilter(this);
    view->installEventFilter(this);
}

CropFollower::~CropFollower() = default;

void CropFollower::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled) {
        m_changed = false;
        m_movedByUser = false;
        m_dragging = false;
    }
}

void CropFollower::taken(const QRect &rect)
{
    m_takenRect = rect;
    m_changed = false;
    m_movedByUser = false;
}

QPixmap CropFollower::take(const QPixmap &picture)
{
    taken(CropGeometry::sourceRect(m_view, picture));
    return CropGeometry::sharedPart(picture, m_takenRect);
}

QRect CropFollower::shownRect(const QPixmap &picture) const
{
    if (!m_changed || !m_view || picture.isNull())
        return QRect();
    // Hidden since: what the window showed last.
    const QRect shown = m_view->isVisible() ? CropGeometry::sourceRect(m_view, picture)
                                            : m_shownRect.intersected(picture.rect());
    return shown == m_takenRect ? QRect() : shown;
}

QPixmap CropFollower::currentCrop(const QPixmap &picture, const QPixmap &lastTaken) const
{
    const QRect shown = shownRect(picture);
    if (shown.isEmpty())
        return lastTaken;
    return CropGeometry::sharedPart(picture, shown);
}

QRect CropFollower::currentRect(const QPixmap &picture) const
{
    const QRect shown = shownRect(picture);
    return shown.isEmpty() ? m_takenRect : shown;
}

QPixmap CropFollower::takeCrop(const QPixmap &picture, const QPixmap &lastTaken)
{
    const QRect shown = shownRect(picture);
    if (shown.isEmpty()) {
        m_changed = false;
        return lastTaken;
    }
    taken(shown);
    return CropGeometry::sharedPart(picture, shown);
}

bool CropFollower::eventFilter(QObject *watched, QEvent *event)
{
    // The view is this follower's parent: compared as such, since its events still arrive while
    // it is destroyed and no longer a view.
    if (watched == parent()) {
        if (event->type() == QEvent::Resize && !m_layingOut) {
            // Seen before the view handles it; the flag outlives the handler's scrolling and
            // clears once the event loop turns, or at once when the user starts to scroll.
            m_layingOut = true;
            QMetaObject::invokeMethod(
                this, [this] { m_layingOut = false; }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::KeyPress) {
            m_layingOut = false;
        }
        return false;
    }
    if (!m_viewport || watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
        // A window of another size, or one that shows again, may show other picture pixels.
        markChanged(true);
        break;
    case QEvent::Hide:
        // A view hidden in mid-drag never gets the release that would end it.
        m_dragging = false;
        break;
    case QEvent::MouseButtonPress:
        m_layingOut = false;
        if (m_enabled && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_dragging = true;
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_dragging = false;
            if (m_changed)
                markChanged();
        }
        break;
    default:
        break;
    }
    return false;
}

void CropFollower::markChanged(bool byLayout)
{
    // While the view is hidden it shows nothing that the crop could follow.
    if (!m_enabled || !m_view || !m_view->isVisible())
        return;
    m_shownRect =
        CropGeometry::visibleSceneRect(m_view).intersected(m_view->sceneRect().toAlignedRect());
    m_changed = m_shownRect != m_takenRect;
    if (!m_changed) {
        m_movedByUser = false;
        return;
    }
    if (!byLayout && !m_layingOut)
        m_movedByUser = true;
    if (m_dragging || m_reportQueued)
        return;
    m_reportQueued = true;
    QMetaObject::invokeMethod(this, &CropFollower::report, Qt::QueuedConnection);
}

void CropFollower::report()
{
    m_reportQueued = false;
    if (m_changed && m_enabled)
        emit cropMoved(m_movedByUser);
}
