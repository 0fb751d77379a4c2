#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>

class QGraphicsView;
class QSlider;
class QWidget;

/**
 * A panel with a crop view on screen, driven as a user drives it: the file dialog answered with
 * a path, the zoom slider and buttons, the wheel and a hand drag on the crop view. The avatar
 * maker, or the cover picker on its local upload page.
 */
class PanelRig
{
public:
    enum Kind { AvatarMaker, CoverPicker };

    explicit PanelRig(Kind kind = AvatarMaker);
    ~PanelRig();

    static const char *kindName(Kind kind)
    {
        return kind == AvatarMaker ? "avatarMaker" : "coverPicker";
    }

    /** The slider's end in each panel: 20 steps in the avatar maker, Qt's default 99 on the page. */
    static int sliderEnd(Kind kind) { return kind == AvatarMaker ? 20 : 99; }

    struct OpenTimes
    {
        double dialog = 0;  ///< seconds from the dialog's acceptance until it is gone
        double picture = 0; ///< seconds from then until the panel has its crop and previews
        double full = 0;    ///< seconds from then until the picture is the file's full one
    };
    /**
     * Opens @p path through the panel's open-picture dialog, as a user does, and returns once
     * the crop view holds the file's full picture: a first, reduced picture is waited past, its
     * full load's arrival timed.
     */
    OpenTimes open(const QString &path);

    QWidget &panel() const { return *m_panel; }
    /** The finished picture the host would take now. */
    QPixmap finishedPicture() const;
    QGraphicsView *view() const;
    QSlider *slider() const;
    QWidget *button(const char *name) const;
    /** The button that zooms in (@p enlarge) or out by one step. */
    QWidget *zoomButton(bool enlarge) const;
    /** The picture that the crop view shows. */
    QPixmap picture() const;
    /** The crop window's size: 296 x 296 in the avatar maker, 337 x 337 on the local page. */
    QSize windowSize() const;
    /** The part of picture() that the crop window shows, in picture pixels. */
    QRect sourceRect() const;

    /** Slider to @p value and the view's middle under the window. */
    void zoomTo(int value);
    /** One wheel event over the crop view: away from the user enlarges. */
    void wheel(bool enlarge);
    /** A left-button press and a move of @p dx view pixels on the crop view, without release. */
    void dragBy(int dx);
    /** The release that ends dragBy(). */
    void release();
    /** Lets the panel repaint and run what it queued. */
    static void settle();

private:
    Kind m_kind;
    std::unique_ptr<QWidget> m_panel;
    QPoint m_dragEnd;
};
