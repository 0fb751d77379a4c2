#pragma once

#include "converlocalpagewidget.h"
#include "widgetprobe.h"

#include <QApplication>
#include <QGraphicsView>
#include <QPushButton>
#include <QTabBar>

// What the cover picker tests reach of the panel: its widgets by object name or type, as a
// host style or an accessibility tool would, and the input a user gives it.
namespace PickerProbe {

using WidgetProbe::child;
using WidgetProbe::sendWheel;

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

} // namespace PickerProbe
