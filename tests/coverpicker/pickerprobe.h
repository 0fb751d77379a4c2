#pragma once

#include "converlocalpagewidget.h"

#include <zibmessagebox.h>

#include <QApplication>
#include <QFileDialog>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <memory>

// What the cover picker tests reach of the panel: its widgets by object name or type, as a
// host style or an accessibility tool would, the input a user gives it and the modal dialogs it
// opens.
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

// Picks a tab as the user does, by clicking it in the tab bar.
inline void clickTab(const QWidget &panel, int index)
{
    auto *bar = panel.findChild<QTabBar *>();
    if (!bar)
        qFatal("no tab bar");
    bar->setCurrentIndex(index);
}

// Which part of a picture a crop kept shows in its colours: red grows to the right, green
// downwards, and blue flips between 40-pixel blocks, whose sharp edges move with any offset.
inline QImage regionsPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y,
                           qRgb(255 * x / size.width(), 255 * y / size.height(),
                                ((x / 40 + y / 40) % 2) * 255));
        }
    }
    return image;
}

// The largest difference of any channel between two pictures of one size.
inline int maxDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size())
        return 256;
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            worst = std::max({worst, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                              qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

// One wheel event of @p delta eighths of a degree over the middle of @p target.
inline void sendWheel(QWidget *target, const QPoint &delta)
{
    const QPointF centre = QRectF(target->rect()).center();
    QWheelEvent wheel(centre, target->mapToGlobal(centre.toPoint()), QPoint(), delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

// Polls for the next modal widget of type T and hands it to @p answer; gives up after 5 s.
// Deleting the returned poller stops it early.
template<typename T>
QPointer<QTimer> answerModal(std::function<void(T *)> answer)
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
    return timer;
}

struct DialogSeen
{
    bool shown = false;
    QString title;
    QString directory;
};

// Answers the coming open-picture dialog with @p path (an empty path cancels it).
inline QPointer<QTimer> answerFileDialog(const QString &path, DialogSeen *seen = nullptr)
{
    return answerModal<QFileDialog>([path, seen](QFileDialog *dialog) {
        if (seen) {
            seen->shown = true;
            seen->title = dialog->windowTitle();
            seen->directory = dialog->directory().absolutePath();
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed into the file name field, as a user would.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name)
            qFatal("the open-picture dialog has no file name field");
        name->setText(path);
        static_cast<QDialog *>(dialog)->accept();
    });
}

// Answers the coming warning box with its only button; returns what it said through @p text.
inline void answerWarning(QString *text)
{
    answerModal<ZibMessageBox>([text](ZibMessageBox *box) {
        *text = box->text();
        const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
        if (buttons.size() == 1)
            buttons.first()->click();
        else
            box->reject();
    });
}

} // namespace PickerProbe
