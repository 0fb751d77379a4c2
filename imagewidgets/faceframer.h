#pragma once

#include "faceframing.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVector>

#include <atomic>
#include <memory>
#include <optional>

class CropFollower;
class CustomGraphicsPixmapItem;
class QGraphicsView;
class QSlider;
template<typename T>
class QFutureWatcher;

/**
 * Moves a crop view's first crop of a new picture onto the faces in it, when its owner turns
 * that on: after the fit, faces are looked for off the GUI thread in a reduced copy, and if
 * they are found before the user touches the view (a press, the wheel, a key, the zoom slider
 * or any other movement), the view zooms through its slider, as a zoom step does, and scrolls
 * the faces into the window as a head-and-shoulders portrait, never so close that the window
 * holds fewer picture pixels than the finished picture. No face, or an answer after a touch:
 * nothing moves.
 */
class FaceFramer : public QObject
{
    Q_OBJECT

public:
    /**
     * Frames pictures of @p item in @p view, whose zoom @p slider drives (value 0 the fit) and
     * whose movements @p follower reports. Lives as long as the view, its parent. Off at first.
     */
    FaceFramer(QGraphicsView *view, const CustomGraphicsPixmapItem *item, QSlider *slider,
               CropFollower *follower);
    ~FaceFramer() override;

    /**
     * Turns framing on or off; off also drops a search under way. In a build without a
     * detector it stays off, and the first attempt to turn it on says so once in the log.
     */
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }

    /**
     * The item's picture has just entered the view and been fitted at @p fittedScale under a
     * window of @p window view pixels: drops any search for an earlier picture and, when on,
     * looks for faces in this one once the events at hand, the first previews' painting among
     * them, are done.
     */
    void pictureEntered(const QSizeF &window, double fittedScale);
    /** Drops a search under way; its answer will move nothing. */
    void cancel();
    /**
     * The user moved the view in a way that reaches none of the view's events (a button over
     * it): a search under way answers as after any touch, and moves nothing.
     */
    void touched();
    /** A search was asked for and has not answered yet. */
    bool isSearching() const { return m_searching; }

    /**
     * Returns a view just fitted again to the crop the user first saw of its picture: the
     * framing, when the last search framed this very picture (not one replaced or turned
     * since). Returns whether there was a framing to return to; without one the fit stands.
     * Forgotten by cancel() and the next picture.
     */
    bool restoreFirstCrop();

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    /** The search for the picture that entered last answered; @p moved: the view was framed. */
    void answered(bool moved);

protected:
    void customEvent(QEvent *event) override;

private:
    void start();
    void finish(QFutureWatcher<QVector<QRectF>> *watcher);
    void apply(const FaceFraming::Framing &framing);
    void watch(bool on);

    QPointer<QGraphicsView> m_view;
    const CustomGraphicsPixmapItem *m_item;
    QPointer<QSlider> m_slider;
    // What the filter is on, only compared with: its events still come while the view is being
    // destroyed, when it is no longer a graphics view.
    const QObject *m_filteredView = nullptr;
    const QObject *m_filteredViewport = nullptr;
    bool m_enabled = false;
    bool m_searching = false;
    // The user touched the view since the picture entered.
    bool m_touched = false;
    // The search's answer is awaited: the user's touches count.
    bool m_watching = false;
    QSizeF m_window;
    double m_fittedScale = 0;
    qint64 m_pictureKey = 0;
    // Where the answer moved the view, for a reset to go back to.
    std::optional<FaceFraming::Framing> m_firstCrop;
    QFutureWatcher<QVector<QRectF>> *m_watcher = nullptr;
    // Read by the search before it begins, so that a search still queued for a dropped picture
    // is skipped.
    std::shared_ptr<std::atomic_bool> m_dropped;
};
