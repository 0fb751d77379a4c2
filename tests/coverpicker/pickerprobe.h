#pragma once

#include "converlocalpagewidget.h"

#include <QApplication>
#include <QGraphicsView>
#include <QPushButton>
#include <QTabBar>
#include <QWheelEvent>

// What the cover picker tests reach of the panel: its widgets by object name or type, as a
// host style or an accessibility tool would, and the input a user gives it.
namespace PickerProbe {

template<typename T = QWidget>
T *child(const QWidget &panel, const char *name)
{
    T *widget = panel.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

inline QGraphicsView *cropView(const QWidget &panel)
{
    return child<QGraphicsView>(panel, "localPageView");
}

inline QPushButton *okButton(const QWidget &panel)
{
    return child<QPushButton>(panel, "IM_GreenBgWhiteText_Button");
}

// Picks a tab as the user does: through the tab bar, whose changes the tab widget reports.
inline void clickTab(const QWidget &panel, int index)
{
    auto *bar = panel.findChild<QTabBar *>();
    if (!bar)
        qFatal("no tab bar");
    bar->setCurrentIndex(index);
}

// One wheel event of @p delta eighths of a degree over the middle of @p target.
inline void sendWheel(QWidget *target, const QPoint &delta)
{
    const QPointF centre = QRectF(target->rect()).center();
    QWheelEvent wheel(centre, target->mapToGlobal(centre.toPoint()), QPoint(), delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

} // namespace PickerProbe
