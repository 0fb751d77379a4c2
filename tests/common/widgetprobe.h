#pragma once

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

// What every panel test reaches of a panel: its widgets by object name, as a host style or an
// accessibility tool would, and the wheel input a user gives it.
namespace WidgetProbe {

template<typename T = QWidget>
T *child(const QWidget &panel, const char *name)
{
    T *widget = panel.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

// One wheel event of @p delta eighths of a degree over the middle of @p target.
inline void sendWheel(QWidget *target, const QPoint &delta)
{
    const QPointF centre = QRectF(target->rect()).center();
    QWheelEvent wheel(centre, target->mapToGlobal(centre.toPoint()), QPoint(), delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

} // namespace WidgetProbe
