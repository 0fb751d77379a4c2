/*
 * Message box template whose integer parameter becomes the base class's theme, so each number
 * makes a distinct type. The static call builds a box, runs it modally and returns its result as a
 * button, with title and text logged by the constructor, before exec() and after it.
 */
#pragma once

#include "zibmessagebox.h"

#include <QDebug>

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

    static StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                  StandardButtons buttons, StandardButton defaultButton)
    {
        QSharedPointer<CustomMessageBoxPod> option;
        auto *box = new ThemeMessageBox(parent, title, text, buttons, defaultButton, option);
        /* With this attribute exec() deletes the box before it returns, so only the returned
           number may be used afterwards. */
        box->setAttribute(Qt::WA_DeleteOnClose);
        qInfo().noquote() << title << text;
        const int result = box->exec();
        qInfo().noquote() << title << text;
        return static_cast<StandardButton>(result);
    }
};
