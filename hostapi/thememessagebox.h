#pragma once

#include "zibmessagebox.h"

#include <QDebug>

/**
 * A message box of a fixed theme. Compiled into the caller; adds no data to ZibMessageBox.
 * Title and text are logged at info level when a box is built and again when a warning closes.
 */
template<int ThemeNumber>
class ThemeMessageBox : public ZibMessageBox
{
public:
    ThemeMessageBox(QWidget *parent, const QString &title, const QString &text,
                    StandardButtons buttons, StandardButton defaultButton,
                    QSharedPointer<CustomMessageBoxPod> option)
        : ZibMessageBox(parent, static_cast<Theme>(ThemeNumber), title, text, buttons,
                        defaultButton, option)
    {
        qInfo().noquote() << title << text;
    }

    /** Runs a warning box modally; returns the button that closed it. */
    static StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                  StandardButtons buttons = Ok,
                                  StandardButton defaultButton = NoButton)
    {
        QSharedPointer<CustomMessageBoxPod> option;
        auto *box = new ThemeMessageBox(parent, title, text, buttons, defaultButton, option);
        box->setAttribute(Qt::WA_DeleteOnClose);
        qInfo().noquote() << title << text;
        const int result = box->exec();
        qInfo().noquote() << title << text;
        return static_cast<StandardButton>(result);
    }
};
