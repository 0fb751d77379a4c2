#pragma once

#include <zibmessagebox.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

// Answers to the modal dialogs a test makes the code under test open: queued before the call
// that opens them, they find the dialog as QApplication::activeModalWidget() inside its event
// loop.
namespace ModalAnswers {

// Polls for the next modal widget of type T and hands it to @p answer; gives up after 5 s.
// Deleting the returned poller stops it early, for a dialog that is expected not to come.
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
    QStringList filters;
};

// Answers the coming open-picture dialog with @p path (an empty path cancels it).
inline QPointer<QTimer> answerFileDialog(const QString &path, DialogSeen *seen = nullptr)
{
    return answerModal<QFileDialog>([path, seen](QFileDialog *dialog) {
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

} // namespace ModalAnswers
