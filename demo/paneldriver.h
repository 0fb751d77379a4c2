#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

class QAbstractButton;

/**
 * Walks a panel as a user does: its buttons found by their object names, pictures dropped onto
 * it, and the modal dialogs it opens answered from inside their event loops. The screenshot tour
 * and the headless render drive the panels through it.
 */
class PanelDriver
{
public:
    /** What became of the modal dialogs that one step opened. */
    struct Answers
    {
        /** The text of the last warning box, which was closed with its only button. */
        QString warning;
        /**
         * What the first modal dialog looked like that the step had no answer for: its kind and
         * title. It was closed unanswered, so the step's result means nothing.
         */
        QString unexpected;
    };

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
     * as a user types it. Returns when the press has been handled; no dialog it opens is left
     * open, whatever it is.
     */
    static Answers openThrough(QAbstractButton *button, const QString &path);

    /**
     * Drags @p bytes, a file's bytes as another program offers them, over @p target and drops
     * them there. True when the target took the drop; it has then loaded or refused the picture
     * before this returns, and no dialog it opened is left open.
     */
    static bool dropBytes(QWidget *target, const QByteArray &bytes, Answers *answers);
};
