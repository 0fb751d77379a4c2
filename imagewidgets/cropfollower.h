#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>

class QGraphicsView;

/**
 * Keeps a crop view's owner told whenever its picture moves under the window by any other way
 * than a zoom step the owner makes itself: keys, programmatic scrolling, scroll bars, a resize
 * or the view showing again. A hand drag is reported once, when its button is released.
 *
 * Reports are queued: however many scroll steps a key press or a zoom makes, the owner hears
 * cropMoved() once, after the events at hand. The follower also remembers which picture pixels
 * the window showed last, so that an owner that is asked for its crop after the view was hidden
 * still answers with what the user saw.
 */
class CropFollower : public QObject
{
    Q_OBJECT

public:
    /** Follows @p view, whose lifetime it shares (the view becomes its parent). */
    explicit CropFollower(QGraphicsView *view);
    ~CropFollower() override;

    /** While false (no picture to crop), movements are ignored. True at first. */
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    /** The window shows other picture pixels than the owner last took. */
    bool isChanged() const { return m_changed; }
    /**
     * The owner has just taken the crop of @p rect, in scene (picture) pixels; movements that
     * bring the window back to it are no change.
     */
    void taken(const QRect &rect);
    /** What the owner took last. */
    QRect takenRect() const { return m_takenRect; }

    /**
     * The crop of @p picture that the window shows now, taken: the one way an owner takes its
     * crop after a zoom step or a drag. Shares the picture's pixels; takenRect() says where it
     * lies. A null pixmap for a null picture.
     */
    QPixmap take(const QPixmap &picture);

    /**
     * The crop of @p picture that the window shows now, or showed last if the view has been
     * hidden since; @p lastTaken while that is still the rectangle the owner took.
     */
    QPixmap currentCrop(const QPixmap &picture, const QPixmap &lastTaken) const;
    /** Where currentCrop() lies in @p picture, in picture pixels: shown now, or takenRect(). */
    QRect currentRect(const QPixmap &picture) const;
    /** currentCrop(), taken by the owner: later movements are measured from it. */
    QPixmap takeCrop(const QPixmap &picture, const QPixmap &lastTaken);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    /**
     * The window shows other picture pixels than the owner last took; not sent during a drag.
     * @p byUser is false when nothing but the view being shown or laid out anew moved them.
     */
    void cropMoved(bool byUser);

private:
    QRect shownRect(const QPixmap &picture) const;
    void markChanged(bool byLayout = false);
    void report();

    QPointer<QGraphicsView> m_view;
    // Kept apart: its events still arrive while the view is destroyed and no longer a view.
    QPointer<QWidget> m_viewport;
    bool m_enabled = true;
    bool m_changed = false;
    bool m_reportQueued = false;
    // A hand drag is in progress; its release reports the move.
    bool m_dragging = false;
    // The view is handling a resize, whose recentring scrolls it: none of that is the user's.
    bool m_layingOut = false;
    // A move of the pending report came from the user (keys, scroll bars, a drag).
    bool m_movedByUser = false;
    QRect m_takenRect;
    // Taken at each move as well: the host may hide the view before the report runs, and a
    // hidden view maps to no picture pixels at all.
    QRect m_shownRect;
};
