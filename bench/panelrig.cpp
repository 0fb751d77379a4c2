#include "panelrig.h"

#include "cropgeometry.h"
#include "makeavatarwidget.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <chrono>

namespace {

template<typename T>
T *child(const MakeAvatarWidget &panel, const char *name)
{
    T *widget = panel.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("the avatar maker has no %s", name);
    return widget;
}

void sendMouse(QWidget *target, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, target->mapTo(target->window(), pos), target->mapToGlobal(pos),
                      button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

PanelRig::PanelRig(AvatarType type)
    : m_panel(std::make_unique<MakeAvatarWidget>(nullptr, type))
{
    m_panel->show();
    if (!QTest::qWaitForWindowExposed(m_panel.get()))
        qFatal("the avatar maker never showed");
}

PanelRig::~PanelRig() = default;

PanelRig::OpenTimes PanelRig::open(const QString &path)
{
    // The start page opens the dialog with its local button, the crop step with "choose again".
    const bool start = child<QStackedWidget>(*m_panel, "stackedCenter")->currentWidget() !=
                       child<QGraphicsView>(*m_panel, "graphicsView")->parentWidget();
    QPushButton *button =
        child<QPushButton>(*m_panel, start ? "pushButton_local" : "pushButton_take");

    std::chrono::steady_clock::time_point accepted;
    std::chrono::steady_clock::time_point gone;
    bool answered = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || answered)
            return;
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name)
            qFatal("the open-picture dialog has no file name field");
        name->setText(path);
        answered = true;
        poll.stop();
        QObject::connect(dialog, &QObject::destroyed,
                         [&gone] { gone = std::chrono::steady_clock::now(); });
        accepted = std::chrono::steady_clock::now();
        static_cast<QDialog *>(dialog)->accept();
    });
    poll.start();
    button->click();
    const auto done = std::chrono::steady_clock::now();
    if (!answered)
        qFatal("the open-picture dialog never came");
    using Seconds = std::chrono::duration<double>;
    return {Seconds(gone - accepted).count(), Seconds(done - gone).count()};
}

QGraphicsView *PanelRig::view() const
{
    return child<QGraphicsView>(*m_panel, "graphicsView");
}

QSlider *PanelRig::slider() const
{
    return child<QSlider>(*m_panel, "horizontalSlider");
}

QWidget *PanelRig::button(const char *name) const
{
    return child<QPushButton>(*m_panel, name);
}

QPixmap PanelRig::picture() const
{
    for (QGraphicsItem *item : view()->scene()->items()) {
        if (auto *pixmapItem = dynamic_cast<QGraphicsPixmapItem *>(item))
            return pixmapItem->pixmap();
    }
    return QPixmap();
}

QRect PanelRig::sourceRect() const
{
    return CropGeometry::sourceRect(view(), picture());
}

void PanelRig::zoomTo(int value)
{
    slider()->setValue(value);
    view()->centerOn(view()->sceneRect().center());
    settle();
}

void PanelRig::wheel(bool enlarge)
{
    QWidget *viewport = view()->viewport();
    const QPointF centre = QRectF(viewport->rect()).center();
    QWheelEvent event(centre, viewport->mapToGlobal(centre.toPoint()), QPoint(),
                      QPoint(0, enlarge ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

void PanelRig::dragBy(int dx)
{
    QWidget *viewport = view()->viewport();
    const QPoint centre = viewport->rect().center();
    sendMouse(viewport, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, centre + QPoint(dx / 2, 0), Qt::LeftButton);
    m_dragEnd = centre + QPoint(dx, 0);
    sendMouse(viewport, QEvent::MouseMove, m_dragEnd, Qt::LeftButton);
}

void PanelRig::release()
{
    QWidget *viewport = view()->viewport();
    sendMouse(viewport, QEvent::MouseButtonRelease, m_dragEnd, Qt::NoButton);
}

void PanelRig::settle()
{
    QApplication::processEvents();
    QApplication::processEvents();
}
