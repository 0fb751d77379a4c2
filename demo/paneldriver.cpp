#include "paneldriver.h"

#include <zibmessagebox.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int kPollMs = 20;

// Answers the modal dialogs that open while it lives, from a timer that keeps firing inside their
// event loops. No answer may open a dialog from inside the timer's slot: the timer would not
// fire again until that dialog closed, and nothing would close it. So every answer only closes a
// dialog, or is queued when it may lead to another one.
class ModalAnswerer
{
public:
    // @p filePath answers one open-picture dialog; with none, such a dialog is unexpected.
    ModalAnswerer(PanelDriver::Answers *answers, const QString &filePath)
        : m_answers(answers)
        , m_filePath(filePath)
        // The dialog the panel may itself sit in is the caller's, never answered here.
        , m_outer(QApplication::activeModalWidget())
    {
        m_timer.setInterval(kPollMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_outer)
            return;
        if (auto *box = qobject_cast<ZibMessageBox *>(modal)) {
            const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
            if (buttons.size() == 1) {
                m_answers->warning = box->text();
                buttons.first()->click();
                return;
            }
        }
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (dialog && dialog == m_fileDialog && m_acceptQueued)
            return;
        if (dialog && !m_fileDialog && !m_filePath.isEmpty()) {
            m_fileDialog = dialog;
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(m_filePath);
            // The dialog checks the name as it is accepted, and may say in a box of its own
            // that there is no such file.
            m_acceptQueued = true;
            QMetaObject::invokeMethod(
                &m_timer,
                [this] {
                    m_acceptQueued = false;
                    if (m_fileDialog)
                        static_cast<QDialog *>(m_fileDialog.data())->accept();
                },
                Qt::QueuedConnection);
            return;
        }
        if (m_answers->unexpected.isEmpty()) {
            m_answers->unexpected =
                QStringLiteral("%1 \"%2\"")
                    .arg(QLatin1String(modal->metaObject()->className()), modal->windowTitle());
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                m_answers->unexpected += QStringLiteral(": ") + box->text().simplified();
        }
        // Hidden, a dialog leaves its event loop with nothing chosen in it, whatever its own
        // buttons would do.
        modal->hide();
    }

    PanelDriver::Answers *m_answers;
    QString m_filePath;
    QWidget *m_outer;
    QPointer<QFileDialog> m_fileDialog;
    bool m_acceptQueued = false;
    QTimer m_timer;
};

} // namespace

PanelDriver::Answers PanelDriver::openThrough(QAbstractButton *button, const QString &path)
{
    Answers answers;
    const ModalAnswerer answerer(&answers, path);
    button->click();
    return answers;
}

bool PanelDriver::dropBytes(QWidget *target, const QByteArray &bytes, Answers *answers)
{
    // Named a picture whatever the bytes hold: the panel's loader tells a picture by its content,
    // as it does for a file.
    QMimeData mime;
    mime.setData(QStringLiteral("image/x-unknown"), bytes);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;

    const ModalAnswerer answerer(answers, QString());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    if (!drop.isAccepted())
        return false;
    // The panel takes a drop in a call it queues as the drop arrives, so that the drag's source
    // is not held by a warning box. This quit is queued after that call the same way; even when
    // it runs inside the warning box's event loop, the loop below ends only once the call has
    // returned.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    return true;
}
