#pragma once

#include "avatartype.h"

#include <QRect>
#include <QSize>
#include <QSizeF>

#include <functional>

class CustomGraphicsPixmapItem;
class QGraphicsView;
class QEvent;
class QObject;
class QSlider;
class QWidget;
class QWheelEvent;

/** How both panels turn a plain graphics view into a crop view. */
class CropView
{
public:
    /**
     * Gives @p view a scene (owned by @p sceneParent) holding one picture item that shades
     * outside the window of @p type, and the crop view's behaviour: no scroll bars, hand-drag
     * scrolling, zoom under the mouse, resizes about the middle and whole-viewport repaints, no
     * drops of its own (they reach the view's parents), and the low-resolution hint for the
     * finished picture of @p type. Returns the item, owned by the scene.
     */
    static CustomGraphicsPixmapItem *setUp(QGraphicsView *view, AvatarType type,
                                           QObject *sceneParent);

    /** How much one zoom step (a slider step, a button press, a wheel event) adds to the scale. */
    static constexpr double kScalePerStep = 0.05;

    /**
     * Zooms @p view to @p fittedScale plus @p steps zoom steps, about the view's transformation
     * anchor, and returns that scale: the one way both panels turn a slider value into a zoom.
     */
    static double zoomTo(QGraphicsView *view, double fittedScale, int steps);

    /**
     * Tells what follows a crop view's zoom (a screen reader, the low-resolution hint) that the
     * zoom of @p view changed; zoomTo() and fit() do so themselves, a caller that sets the
     * view's transform otherwise calls it.
     */
    static void zoomChanged(QGraphicsView *view);

    /**
     * The slider steps one wheel event makes: +1 (enlarge) for a turn away from the user, -1
     * towards the user or sideways, 0 while there is not yet a notch's turn. A mouse notch or
     * more in one event is one step. Smaller turns, as a touchpad or a fine wheel sends them,
     * add up in @p remainder (the caller's, one per view, 0 at first) until they make a notch,
     * so that a touchpad zooms as far as a mouse for the same turn; a turn the other way
     * starts counting afresh. A touchpad gesture's start or end turns nothing. Callers set
     * @p remainder to 0 where a new picture comes in.
     */
    static int wheelStep(const QWheelEvent *event, int &remainder);

    /**
     * Handles @p event, sent to a crop view whose zoom @p slider drives, when it is a zoom key:
     * "+" and "=" move the slider one step up (enlarge), "-" one step down, and "0" calls
     * @p fitAgain, which returns the picture to the fitted scale, centred, with the slider at 0.
     * "R" calls @p turn with 1 (a quarter turn clockwise), Shift+R with -1. Shift (but for "R")
     * and the keypad make no difference; with Ctrl, Alt or Meta these keys are no zoom keys and
     * stay the host's. Returns true for a zoom key's press, taken, and for its shortcut
     * override, accepted so that the key reaches the view rather than a shortcut of the window;
     * false for every other event, which the view handles itself (arrows and Page Up/Down
     * scroll it).
     */
    static bool zoomByKey(QEvent *event, QSlider *slider, const std::function<void()> &fitAgain,
                          const std::function<void(int)> &turn);

    /**
     * Turns the picture of @p item in @p view by @p quarters quarter turns clockwise (negative:
     * counter-clockwise), under a crop window of @p window view pixels, with @p slider at the
     * steps above @p fittedScale that zoomTo() made. The picture point under the window's
     * centre stays under it, as near as the turned picture still covering the window allows (a
     * drag stops there too), and so does the scale, but that it is no less than the turned
     * picture's fit; a view at its fit stays fitted. Sets @p fittedScale to the turned
     * picture's fit and the slider, without its signal, to the steps nearest to the scale, and
     * returns the scale. A view without a picture is left as it was (and 0 returned).
     */
    static double turn(QGraphicsView *view, const CustomGraphicsPixmapItem *item,
                       const QSizeF &window, int quarters, double &fittedScale, QSlider *slider);

    /**
     * Names a crop view's zoom controls in the module's own words (ModuleCatalogue), for screen
     * readers: @p view (with a description of how to move and zoom it), @p slider, and the
     * icon-only buttons @p smaller and @p larger, which step the slider down and up and also get
     * a tooltip and a description. Texts are read once, as the panels read their captions.
     */
    static void nameZoomControls(QGraphicsView *view, QWidget *smaller, QSlider *slider,
                                 QWidget *larger);

    /**
     * Fits the picture of @p item, which must be the scene rectangle of @p view, under a crop
     * window of @p window view pixels: the smallest scale at which the picture, turned as the
     * view's turn says, covers the window, with the picture's middle under it. Returns that scale, or 0 and leaves the view
     * as it was when there is no picture to fit (a null picture has no scale, and the view's
     * scene rectangle would fall back to the scene's, which still holds earlier pictures).
     */
    static double fit(QGraphicsView *view, const CustomGraphicsPixmapItem *item,
                      const QSizeF &window);

    /**
     * The scene (picture) pixels that @p view, fitted by fit() while it was hidden, will show
     * once it is shown with a viewport of @p viewport view pixels, rounded as the crop chain
     * rounds them; empty without a scene. A hidden view has no final size and maps to nothing
     * yet, so this follows the view's own centring instead: whole-pixel scroll offsets that
     * truncate, and a picture narrower than the viewport centred without any.
     */
    static QRect fittedWindow(const QGraphicsView *view, const QSize &viewport);
};
