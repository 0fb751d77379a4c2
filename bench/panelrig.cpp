#include "panelrig.h"

#include "converlocalpagewidget.h"
#include "cropgeometry.h"
#include "makeavatarwidget.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QImageReader>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <chrono>

namespace {

// Searches the whole widget tree below the panel. qFatal() aborts on a miss, so callers use the
// result without a null check.
template<typename T>
T *child(const QWidget &panel, const char *name)
{
    T *widget = panel.findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("the panel has no %s", name);
    return widget;
}

void sendMouse(QWidget *target, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    // In Qt, button is what caused the event, which a move lacks, while buttons is the state after
    // it. A release therefore reports LeftButton here with NoButton in buttons.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, target->mapTo(target->window(), pos), target->mapToGlobal(pos),
                      button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

PanelRig::PanelRig(Kind kind)
    : m_kind(kind)
{
    if (kind == AvatarMaker)
        m_panel = std::make_unique<MakeAvatarWidget>(nullptr, SquareAvatar);
    else
        m_panel = std::make_unique<ConverLocalPageWidget>(true);
    m_panel->show();
    if (!QTest::qWaitForWindowExposed(m_panel.get()))
        qFatal("the panel never showed");
    if (kind == CoverPicker) {
        // The local upload page, picked through the tab bar as a user picks it.
        auto *tabs = m_panel->findChild<QTabBar *>();
        if (!tabs)
            qFatal("the cover picker has no tabs");
        tabs->setCurrentIndex(tabs->count() - 1);
        settle();
    }
}

// Defaulted here and not in the header, which just forward-declares QWidget: unique_ptr needs the
// complete type to delete the panel.
PanelRig::~PanelRig() = default;

PanelRig::OpenTimes PanelRig::open(const QString &path)
{
    // The avatar maker's start page opens the dialog with its local button, its crop step with
    // "choose again"; the local upload page has one button for both.
    const char *name = "uploadButton";
    if (m_kind == AvatarMaker) {
        const bool start = child<QStackedWidget>(*m_panel, "stackedCenter")->currentWidget() !=
                           view()->parentWidget();
        name = start ? "pushButton_local" : "pushButton_take";
    }
    QPushButton *button = child<QPushButton>(*m_panel, name);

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
        // The dialog is gone once the last of its objects is: its file model joins a worker
        // thread and closes a file watch after the dialog itself has said it is destroyed, and
        // that wait (up to 20 ms here) is the dialog's, not the panel's.
        const auto stamp = [&gone] { gone = std::chrono::steady_clock::now(); };
        QObject::connect(dialog, &QObject::destroyed, stamp);
        for (QObject *part : dialog->findChildren<QObject *>())
            QObject::connect(part, &QObject::destroyed, stamp);
        accepted = std::chrono::steady_clock::now();
        static_cast<QDialog *>(dialog)->accept();
    });
    poll.start();
    button->click();
    const auto done = std::chrono::steady_clock::now();
    if (!answered)
        qFatal("the open-picture dialog never came");
    // A picture smaller than the file's is a first one; its full load comes through the event
    // loop.
    QImageReader reader(path);
    // Other formats have no first picture, and the size of some is known only from a decode.
    QSize upright = reader.format() == "jpeg" ? reader.size() : QSize();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        upright.transpose();
    const auto waited = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (picture().width() < upright.width() && std::chrono::steady_clock::now() < waited) {
        // Asleep between events: a loop that spins would take a core from the load it waits for.
        QEventLoop idle;
        QTimer::singleShot(2, &idle, &QEventLoop::quit);
        idle.exec();
    }
    const auto full = std::chrono::steady_clock::now();
    using Seconds = std::chrono::duration<double>;
    return {Seconds(gone - accepted).count(), Seconds(done - gone).count(),
            Seconds(full - gone).count()};
}

QGraphicsView *PanelRig::view() const
{
    return child<QGraphicsView>(*m_panel, m_kind == AvatarMaker ? "graphicsView" : "localPageView");
}

QSlider *PanelRig::slider() const
{
    return child<QSlider>(*m_panel, m_kind == AvatarMaker ? "horizontalSlider" : "zoomSlider");
}

QWidget *PanelRig::button(const char *name) const
{
    return child<QWidget>(*m_panel, name);
}

QWidget *PanelRig::zoomButton(bool enlarge) const
{
    // In both panels the button named "zoom out" is the one that enlarges.
    if (m_kind == AvatarMaker)
        return button(enlarge ? "pushButton_zoomout" : "pushButton_zoomin");
    return button(enlarge ? "zoomOutButton" : "zoomInButton");
}

QSize PanelRig::windowSize() const
{
    // The avatar maker's view is two border pixels wider than its window.
    return m_kind == AvatarMaker ? QSize(296, 296) : view()->viewport()->size();
}

QPixmap PanelRig::finishedPicture() const
{
    if (m_kind == AvatarMaker)
        return static_cast<MakeAvatarWidget &>(*m_panel).getPixmap();
    return static_cast<ConverLocalPageWidget &>(*m_panel).getPixmap();
}

QPixmap PanelRig::picture() const
{
    // items() lists the topmost item first, so the uppermost pixmap item wins; with none the
    // result is a null pixmap.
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
    // Centred after the slider has moved, since a change of scale can shift what lies under the
    // window.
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
    // The halfway point truncates: a dx of 5 moves to 2, then to 5. The end point is kept so that
    // release() happens where the drag stopped.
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
    // The second pass gives a turn to events that handlers queued during the first.
    QApplication::processEvents();
    QApplication::processEvents();
}
