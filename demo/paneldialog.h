#pragma once

#include <QDialog>

/**
 * The dialog of the host's own that a panel of the module lives in, as a host client opens it:
 * the panel edge to edge, the dialog exactly the panel's size. The panel only reports OK and
 * Cancel; closing on them is the host's job, done here. The dialog owns the panel.
 */
class PanelDialog : public QDialog
{
public:
    /** Adopts @p panel (a MakeAvatarWidget or ConverLocalPageWidget) under the title @p title. */
    template<typename Panel>
    PanelDialog(Panel *panel, const QString &title, QWidget *parent = nullptr)
        : QDialog(parent)
    {
        adopt(panel, title);
        connect(panel, &Panel::clickBtnOk, this, &QDialog::accept);
        connect(panel, &Panel::clickBtnCancel, this, &QDialog::reject);
    }
    ~PanelDialog() override;

private:
    void adopt(QWidget *panel, const QString &title);
};
