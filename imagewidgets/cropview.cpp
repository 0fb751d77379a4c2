#include "cropview.h"

#include "cropviewaccessible.h"
#include "cropgeometry.h"
#include "customgraphicspixmapitem.h"
#include "finishedpicture.h"
#include "lowresolutionhint.h"
#include "modulecatalogue.h"
#include "pictureturn.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPolygonF>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace {

// The scroll offset, in view pixels, at which a view whose scene spans [start, start + length)
// view pixels on one axis shows its middle in @p side pixels: a scroll bar's whole value,
// truncated and held to its range, or, for a scene that fits, the truncated centring indent
// (which halves the side in whole pixels).
qint64 centredOffset(double start, double length, int side)
{
    const int first = qRound(start);
    const int last = qRound(start + length - side);
    if (first >= last)
        return qint64(-(side / 2 - (start + start + length) / 2));
    return std::clamp(int(start + length / 2 - side / 2.0), first, last);
}

// One notch of a mouse wheel, in the eighths of a degree that wheel events count in.
constexpr int kWheelNotch = QWheelEvent::DefaultDeltasPerStep;

enum class KeyZoom { None, In, Out, Fit, TurnRight, TurnLeft };

KeyZoom keyZoom(const QKeyEvent *event)
{
    // Only the plain keys are the view's, typed with Shift where a layout needs it for "+" or
    // "0", or on the keypad: with Ctrl they are the host's shortcuts (its own zoom, say), with
    // Alt and Meta its menus' and the window manager's.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return KeyZoom::None;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return KeyZoom::In;
    case Qt::Key_Minus:
        return KeyZoom::Out;
    case Qt::Key_0:
        return KeyZoom::Fit;
    case Qt::Key_R:
        return event->modifiers() & Qt::ShiftModifier ? KeyZoom::TurnLeft : KeyZoom::TurnRight;
    default:
        return KeyZoom::None;
    }
}

} // namespace

CustomGraphicsPixmapItem *CropView::setUp(QGraphicsView *view, AvatarType type,
                                          QObject *sceneParent)
{
    auto *scene = new QGraphicsScene(sceneParent);
    // The picture lies alone in the scene: an index has nothing to speed up, and its tree would
    // be rebuilt on a timer after every new picture, once per camera frame.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    auto *item = new CustomGraphicsPixmapItem;
    item->setTransformationMode(Qt::SmoothTransformation);
    item->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    item->setAvatarType(type);
    item->setGraphicsView(view);
    scene->addItem(item);

    view->setScene(scene);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setDragMode(QGraphicsView::ScrollHandDrag);
    view->setAlignment(Qt::AlignCenter);
    view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    // Zoom keys and arrow keys reach the view only while it can hold the focus.
    view->setFocusPolicy(Qt::StrongFocus);
    CropViewAccessible::install();
    CropViewAccessible::markView(view);
    // A view that changes size keeps its middle under the window, not its top-left corner.
    view->setResizeAnchor(QGraphicsView::AnchorViewCenter);
    // The shade outside the crop window is laid in viewport coordinates; a scroll that blits the
    // viewport would drag it along with the picture.
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // The picture item is the scene's one item and leaves the painter as it found it where that
    // matters: saving and restoring the painter's state around it costs a copy of that state on
    // every repaint.
    view->setOptimizationFlag(QGraphicsView::DontSavePainterState);
    // The view takes no drops of its own (its scene has nothing that would): a drop over it is
    // its panel's to take or refuse.
    view->setAcceptDrops(false);
    view->viewport()->setAcceptDrops(false);
    new PictureTurn(view);
    const QSize finished =
        type == WideCover ? FinishedPicture::wideSize() : FinishedPicture::squareSize();
    new LowResolutionHint(view, finished.width());
    return item;
}

double CropView::zoomTo(QGraphicsView *view, double fittedScale, int steps)
{
    const double scale = fittedScale + steps * kScalePerStep;
    view->resetTransform();
    view->setTransform(PictureTurn::rotation(PictureTurn::quartersOf(view)) *
                       QTransform::fromScale(scale, scale));
    zoomChanged(view);
    return scale;
}

int CropView::wheelStep(const QWheelEvent *event, int &remainder)
{
    const QPoint delta = event->angleDelta();
    // Sideways counts as towards the user, whichever way it goes.
    const int turn = delta.y() != 0 ? delta.y() : -qAbs(delta.x());
    if (turn == 0)
        return 0;
    if (qAbs(turn) >= kWheelNotch) {
        remainder = 0;
        return turn > 0 ? 1 : -1;
    }
    if (remainder != 0 && (remainder > 0) != (turn > 0))
        remainder = 0;
    remainder += turn;
    if (qAbs(remainder) < kWheelNotch)
        return 0;
    const int step = remainder > 0 ? 1 : -1;
    remainder -= step * kWheelNotch;
    return step;
}

bool CropView::zoomByKey(QEvent *event, QSlider *slider, const std::function<void()> &fitAgain,
                         const std::function<void(int)> &turn)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const KeyZoom zoom = keyZoom(key);
    if (zoom == KeyZoom::None)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (zoom == KeyZoom::Fit)
        fitAgain();
    else if (zoom == KeyZoom::TurnRight || zoom == KeyZoom::TurnLeft)
        turn(zoom == KeyZoom::TurnRight ? 1 : -1);
    else
        slider->setValue(slider->value() + (zoom == KeyZoom::In ? 1 : -1));
    return true;
}

void CropView::nameZoomControls(QGraphicsView *view, QWidget *smaller, QSlider *slider,
                                QWidget *larger)
{
    view->setAccessibleName(ModuleCatalogue::text("ID_CropView_Picture"));
    view->setAccessibleDescription(ModuleCatalogue::text("ID_CropView_PictureHint"));
    slider->setAccessibleName(ModuleCatalogue::text("ID_CropView_Zoom"));
    // The buttons show only a minus or a plus: the tooltip says it in words for mouse users.
    smaller->setAccessibleName(ModuleCatalogue::text("ID_CropView_ZoomOut"));
    smaller->setToolTip(ModuleCatalogue::text("ID_CropView_ZoomOut"));
    smaller->setAccessibleDescription(ModuleCatalogue::text("ID_CropView_ZoomOutHint"));
    larger->setAccessibleName(ModuleCatalogue::text("ID_CropView_ZoomIn"));
    larger->setToolTip(ModuleCatalogue::text("ID_CropView_ZoomIn"));
    larger->setAccessibleDescription(ModuleCatalogue::text("ID_CropView_ZoomInHint"));
}

double CropView::fit(QGraphicsView *view, const CustomGraphicsPixmapItem *item,
                     const QSizeF &window)
{
    const QRectF scene = view->sceneRect();
    if (item->pixmap().isNull() || scene.width() <= 0 || scene.height() <= 0) {
        // No picture left to warn about.
        LowResolutionHint::refresh(view);
        return 0;
    }
    const int quarters = PictureTurn::quartersOf(view);
    const QSizeF turned = PictureTurn::turnedSize(scene.size(), quarters);
    const double scale =
        std::max(window.width() / turned.width(), window.height() / turned.height());
    view->setTransform(PictureTurn::rotation(quarters) * QTransform::fromScale(scale, scale));
    view->centerOn(scene.center());
    LowResolutionHint::fitted(view, scale);
    zoomChanged(view);
    return scale;
}

double CropView::turn(QGraphicsView *view, const CustomGraphicsPixmapItem *item,
                      const QSizeF &window, int quarters, double &fittedScale, QSlider *slider)
{
    PictureTurn *turn = PictureTurn::of(view);
    const QRectF scene = view->sceneRect();
    if (!turn || item->pixmap().isNull() || scene.isEmpty())
        return 0;
    const double scale = PictureTurn::scaleOf(view->transform());
    const QPoint scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    const QSizeF viewport = view->viewport()->size();
    // The exact middle of the window, not the pixel next to it that QRect::center() names.
    const QPointF shown = view->viewportTransform().inverted().map(
        QPointF(viewport.width() / 2, viewport.height() / 2));
    const PictureTurn::Aim aim = turn->aimFor(
        {shown, scale, slider->value() == slider->minimum(), turn->quarters(), scroll}, scroll,
        scale);

    turn->setQuarters(turn->quarters() + quarters);
    const QSizeF turned = PictureTurn::turnedSize(scene.size(), turn->quarters());
    fittedScale = std::max(window.width() / turned.width(), window.height() / turned.height());
    const double largest = fittedScale + slider->maximum() * kScalePerStep;
    // No less than the fit, as a drag keeps the picture over the whole window.
    const double turnedScale =
        aim.fitted ? fittedScale : std::clamp(aim.scale, fittedScale, largest);
    view->setTransform(PictureTurn::rotation(turn->quarters()) *
                       QTransform::fromScale(turnedScale, turnedScale));
    if (turn->quarters() == aim.quarters && turnedScale == aim.scale) {
        // Back where the turns started: the very scroll offsets, not the whole ones nearest to
        // the centre, which may lie a pixel off.
        view->horizontalScrollBar()->setValue(aim.scroll.x());
        view->verticalScrollBar()->setValue(aim.scroll.y());
    } else {
        view->centerOn(aim.centre);
    }
    turn->aimed(
        aim, QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value()),
        turnedScale);
    {
        const QSignalBlocker blocker(slider);
        slider->setValue(slider->minimum() +
                         qRound((turnedScale - fittedScale) / kScalePerStep));
    }
    LowResolutionHint::fitted(view, fittedScale);
    zoomChanged(view);
    return turnedScale;
}

void CropView::zoomChanged(QGraphicsView *view)
{
    CropViewAccessible::zoomChanged(view);
    LowResolutionHint::refresh(view);
}

QRect CropView::fittedWindow(const QGraphicsView *view, const QSize &viewport)
{
    const QRectF scene = view->sceneRect();
    if (scene.isEmpty() || viewport.isEmpty())
        return QRect();
    const QTransform transform = view->transform();
    const QRectF mapped = transform.mapRect(scene);
    const QPointF offset(centredOffset(mapped.left(), mapped.width(), viewport.width()),
                         centredOffset(mapped.top(), mapped.height(), viewport.height()));
    // The viewport's pixels mapped back as the crop chain maps them: corner points through the
    // inverted transform, bounded and rounded.
    const QPolygonF shown(QRectF(offset, QSizeF(viewport)));
    return CropGeometry::roundedEdges(transform.inverted().map(shown).boundingRect());
}
