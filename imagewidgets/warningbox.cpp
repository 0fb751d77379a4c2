#include "warningbox.h"

#include <thememessagebox.h>
#include <zibutils.h>

void WarningBox::show(QWidget *parent, const QString &text)
{
    // The kit's buttons carry QMessageBox's values; the names of its enumerators are its own.
    ThemeMessageBox<1>::warning(parent, ZibUtils::getMessageBoxTitle(QMessageBox::Warning), text,
                                ZibMessageBox::StandardButton(QMessageBox::Ok),
                                ZibMessageBox::StandardButton(QMessageBox::NoButton));
}
