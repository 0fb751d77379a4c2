/*
 * Answers modal dialogs from a timer while the button press that opened them is still waiting in
 * their event loops. Each tick deals with the one active modal dialog, and a flag kept across
 * ticks lets the path be entered only once.
 */
#include "paneldriver.h"

#include <zibmessagebox.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

void PanelDriver::openThrough(QAbstractButton *button, const QString &path, QString *warning)
{
    // The press runs the dialogs' event loops; the timer answers whichever is open.
    QTimer poll;
    poll.setInterval(20);
    bool answered = false;
    // The dialog the panel may itself sit in is the caller's, never answered here.
    QWidget *const outer = QApplication::activeModalWidget();
    QObject::connect(&poll, &QTimer::timeout, [&answered, outer, path, warning] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == outer)
            return;
        if (auto *box = qobject_cast<ZibMessageBox *>(modal)) {
            if (warning)
                *warning = box->text();
            const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
            if (buttons.size() == 1)
                buttons.first()->click();
            else
                box->reject();
            return;
        }
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // A file dialog still open on a later tick did not take the path, so it falls through to
        // the reject below.
        if (dialog && !answered) {
            answered = true;
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(path);
            // QFileDialog's accept is protected; the virtual call through QDialog still reaches
            // it.
            static_cast<QDialog *>(dialog)->accept();
        } else if (auto *other = qobject_cast<QDialog *>(modal)) {
            other->reject();
        }
    });
    poll.start();
    button->click();
}
