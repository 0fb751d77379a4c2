#pragma once

#include <QPixmap>
#include <QSizeF>

#include <functional>
#include <memory>

class CustomGraphicsPixmapItem;
class FullPicture;
class QGraphicsView;
class QSlider;
class QWidget;

/**
 * A crop view's reduced first picture waiting for its full load, and the putting of the full
 * picture in its place: at the fit of the same crop window, at the slider's zoom step, centred
 * on the same place of the picture. A file that the full load refuses undoes the first picture
 * and warns the user.
 *
 * The panel that shows the view gives what differs between panels: how it sets a picture, its
 * crop window, what follows the swap (its crop, its previews, the framing of faces) and, for
 * each opening, how its own state is put back.
 */
class PendingFullPicture
{
public:
    struct Panel
    {
        /** Where the refusal's warning is shown; the load's end reaches it through its events. */
        QWidget *owner = nullptr;
        QGraphicsView *view = nullptr;
        CustomGraphicsPixmapItem *item = nullptr;
        QSlider *slider = nullptr;
        /** The panel's fitted and current scales, set on a swap and put back on an undo. */
        double *minScale = nullptr;
        double *scale = nullptr;
        /** Shows a picture in the view (and drops the pending load, as any new picture does). */
        std::function<void(const QPixmap &)> setPixmap;
        std::function<QSizeF()> cropWindow;
        /**
         * The full picture is in place; @p untouched: it came of itself to a view the user has
         * not moved, where faces may be looked for.
         */
        std::function<void(const QPixmap &full, bool untouched)> swapped;
    };

    /** The panel's own state as the first picture came in, put back around the view's. */
    struct Undo
    {
        /** Before the view's picture and place are put back. */
        std::function<void()> first;
        /** After them. */
        std::function<void()> then;
    };

    explicit PendingFullPicture(Panel panel);
    ~PendingFullPicture();
    PendingFullPicture(const PendingFullPicture &) = delete;
    PendingFullPicture &operator=(const PendingFullPicture &) = delete;

    /**
     * Keeps the view as it stands, has @p showFirst show the first picture, and waits for @p full
     * to replace it; @p undo puts the panel's state back should the full load refuse the file.
     */
    void start(std::unique_ptr<FullPicture> full, const std::function<void()> &showFirst,
               Undo undo);

    /**
     * Waits for the full picture, if one is on its way, and puts it in place; false when the
     * file turned out unreadable: the first picture has been undone and the user warned.
     */
    bool await() { return take(false); }

    /** Abandons the load on its way, if any: the view shows a picture that replaces it. */
    void drop();

private:
    struct Load;

    bool take(bool framing);
    void undo(const Load &was);

    Panel m_panel;
    std::unique_ptr<Load> m_load;
};
