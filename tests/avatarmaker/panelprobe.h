#pragma once

#include "makeavatarwidget.h"

#include <zibmessagebox.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <memory>

// What the avatar maker tests reach of the panel: its form's widgets by object name, as a host
// style or an accessibility tool would, and the input a user gives it.
namespace PanelProbe {

// Pages of stackedCenter.
enum { StartPage, ErrorPage, CropPage, CameraPage, CoverStartPage, LibraryPage };

template<typename T = QWidget>
T *child(const MakeAvatarWidget &panel, const char *name)
{
    T *widget = panel.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

inline int page(const MakeAvatarWidget &panel, const char *stack)
{
    return child<QStackedWidget>(panel, stack)->currentIndex();
}

// One wheel event of @p verticalDelta eighths of a degree over the middle of @p target.
inline void sendWheel(QWidget *target, int verticalDelta)
{
    const QPointF centre = QRectF(target->rect()).center();
    QWheelEvent wheel(centre, target->mapToGlobal(centre.toPoint()), QPoint(),
                      QPoint(0, verticalDelta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(target, &wheel);
}

// Polls for the next modal widget of type T and hands it to @p answer; gives up after 5 s.
template<typename T>
void answerModal(std::function<void(T *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, answer] {
        T *modal = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!modal && ++*tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        if (modal)
            answer(modal);
    });
    timer->start();
}

struct DialogSeen
{
    bool shown = false;
    QString title;
    QString directory;
    QStringList filters;
};

// Answers the coming open-picture dialog with @p path (an empty path cancels it).
inline void answerFileDialog(const QString &path, DialogSeen *seen = nullptr)
{
    answerModal<QFileDialog>([path, seen](QFileDialog *dialog) {
        if (seen) {
            seen->shown = true;
            seen->title = dialog->windowTitle();
            seen->directory = dialog->directory().absolutePath();
            seen->filters = dialog->nameFilters();
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed into the file name field, as a user would: selectFile() leaves the field alone
        // once it has the focus, and the field may still name the file the dialog opened on.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name)
            qFatal("the open-picture dialog has no file name field");
        name->setText(path);
        static_cast<QDialog *>(dialog)->accept();
    });
}

struct WarningSeen
{
    QString title;
    QString text;
};

// Answers the coming warning box with its only button.
inline void answerWarning(WarningSeen *seen)
{
    answerModal<ZibMessageBox>([seen](ZibMessageBox *box) {
        seen->title = box->title();
        seen->text = box->text();
        const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
        if (buttons.size() == 1)
            buttons.first()->click();
        else
            box->reject();
    });
}

// Opens @p path through the button that offers local pictures in the panel's current step.
inline void openLocal(MakeAvatarWidget &panel, const QString &path, DialogSeen *seen = nullptr)
{
    answerFileDialog(path, seen);
    const char *button = "pushButton_local";
    if (page(panel, "stackedCenter") == CropPage)
        button = "pushButton_take";
    else if (page(panel, "stackedCenter") == CoverStartPage)
        button = "pushButton_LoadImage";
    child<QPushButton>(panel, button)->click();
}

} // namespace PanelProbe
