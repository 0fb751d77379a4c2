#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

// A drag and drop as the window system hands it to a widget window: to the innermost widget
// under the pointer that takes drops, first an enter and a move, whose answer decides between
// the drop cursor and the forbidden one, then the drop where they were accepted.
namespace DragProbe {

struct Outcome
{
    bool entered = false; // the drag showed the drop cursor, not the forbidden one
    bool dropped = false; // the drop was taken
    Qt::DropAction action = Qt::IgnoreAction;
};

// The widget a drag over @p at (in @p window's coordinates) reaches; null when none takes drops.
inline QWidget *dropTarget(QWidget *window, const QPoint &at)
{
    QWidget *widget = window->childAt(at);
    if (!widget)
        widget = window;
    while (widget && !widget->isWindow() && !widget->acceptDrops())
        widget = widget->parentWidget();
    return widget && widget->acceptDrops() ? widget : nullptr;
}

// Drags @p mime over the middle of @p over, offering @p actions, and drops it there where the
// drag was accepted.
inline Outcome dragAndDrop(QWidget *over, const QMimeData &mime,
                           Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction |
                                                     Qt::LinkAction)
{
    Outcome outcome;
    QWidget *window = over->window();
    const QPoint at = over->mapTo(window, over->rect().center());
    QWidget *target = dropTarget(window, at);
    if (!target)
        return outcome;
    const QPoint local = target->mapFrom(window, at);
    QDragEnterEvent enter(local, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(local, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    if (enter.isAccepted()) {
        move.accept();
        move.setDropAction(enter.dropAction());
        QApplication::sendEvent(target, &move);
    }
    outcome.entered = enter.isAccepted() && move.isAccepted();
    if (!outcome.entered) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return outcome;
    }
    QDropEvent drop(local, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(move.dropAction());
    QApplication::sendEvent(target, &drop);
    outcome.dropped = drop.isAccepted();
    outcome.action = drop.dropAction();
    return outcome;
}

} // namespace DragProbe
