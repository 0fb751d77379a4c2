/*
 * Puts the panel into a layout on the dialog, which makes the dialog its parent and owner.
 */
#include "paneldialog.h"

#include <QVBoxLayout>

PanelDialog::~PanelDialog() = default;

void PanelDialog::adopt(QWidget *panel, const QString &title)
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(panel);
}
