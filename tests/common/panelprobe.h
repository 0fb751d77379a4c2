#pragma once

#include "makeavatarwidget.h"
#include "modalanswers.h"
#include "widgetprobe.h"

#include <QApplication>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QWheelEvent>

// What the avatar maker tests reach of the panel: its form's widgets by object name, as a host
// style or an accessibility tool would, and the input a user gives it.
namespace PanelProbe {

// Pages of stackedCenter.
enum { StartPage, ErrorPage, CropPage, CameraPage, CoverStartPage, LibraryPage };

using WidgetProbe::child;

inline int page(const MakeAvatarWidget &panel, const char *stack)
{
    return child<QStackedWidget>(panel, stack)->currentIndex();
}

inline int centrePage(const MakeAvatarWidget &panel)
{
    return page(panel, "stackedCenter");
}

inline QGraphicsView *cropView(const MakeAvatarWidget &panel)
{
    return child<QGraphicsView>(panel, "graphicsView");
}

// What the crop window shows now.
inline QImage cropViewShot(const MakeAvatarWidget &panel)
{
    return cropView(panel)->viewport()->grab().toImage();
}

// The picture a preview label (or the camera label) holds.
inline QImage labelPicture(const MakeAvatarWidget &panel, const char *name)
{
    return child<QLabel>(panel, name)->pixmap(Qt::ReturnByValue).toImage();
}

// One wheel event of @p verticalDelta (and @p horizontalDelta) eighths of a degree over the
// middle of @p target.
inline void sendWheel(QWidget *target, int verticalDelta, int horizontalDelta = 0)
{
    WidgetProbe::sendWheel(target, QPoint(horizontalDelta, verticalDelta));
}

// Opens @p path through the button that offers local pictures in the panel's current step.
inline void openLocal(MakeAvatarWidget &panel, const QString &path,
                      ModalAnswers::DialogSeen *seen = nullptr)
{
    ModalAnswers::answerFileDialog(path, seen);
    const char *button = "pushButton_local";
    if (centrePage(panel) == CropPage)
        button = "pushButton_take";
    else if (centrePage(panel) == CoverStartPage)
        button = "pushButton_LoadImage";
    child<QPushButton>(panel, button)->click();
}

} // namespace PanelProbe
