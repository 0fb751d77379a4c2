#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;

/**
 * Walks a panel as a user does: its buttons found by their object names, and the modal dialogs
 * they open answered from inside their event loops. The screenshot tour and the headless render
 * drive the panels through it.
 */
class PanelDriver
{
public:
    /** The visible child of @p root named @p name, or null. */
    template<typename T = QAbstractButton>
    static T *visibleChild(const QWidget &root, const QString &name)
    {
        for (T *widget : root.findChildren<T *>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    /**
     * Presses @p button, which opens the open-picture dialog, and answers the dialog with @p path
     * as a user types it. A warning box that follows is closed with its button, and its text
     * written to @p warning when that is not null. A dialog that does not take the path, and any
     * other modal dialog, is cancelled. Returns when the press has been handled.
     */
    static void openThrough(QAbstractButton *button, const QString &path,
                            QString *warning = nullptr);
};
