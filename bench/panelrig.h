#pragma once

#include "avatartype.h"

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>

class MakeAvatarWidget;
class QGraphicsView;
class QSlider;
class QWidget;

/**
 * An avatar maker panel on screen, driven as a user drives it: the file dialog answered with a
 * path, the zoom slider and buttons, the wheel and a hand drag on the crop view.
 */
class PanelRig
{
public:
    explicit PanelRig(AvatarType type = SquareAvatar);
    ~PanelRig();

    struct OpenTimes
    {
        double dialog = 0;  ///< seconds from the dialog's acceptance until it is gone
        double picture = 0; ///< seconds from then until the panel has its crop and previews
    };
    /** Opens @p path through the panel's open-picture dialog, as a user does. */
    OpenTimes open(const QString &path);

    MakeAvatarWidget &panel() const { return *m_panel; }
    QGraphicsView *view() const;
    QSlider *slider() const;
    QWidget *button(const char *name) const;
    /** The picture that the crop view shows. */
    QPixmap picture() const;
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
    std::unique_ptr<MakeAvatarWidget> m_panel;
    QPoint m_dragEnd;
};
