#pragma once

class QString;
class QWidget;

/** The host's warning box, as both panels show their refusals. */
class WarningBox
{
public:
    /**
     * Shows @p text in the host's modal warning box over @p parent, titled as the host titles
     * warnings, with a single OK button; returns once the user has closed it.
     */
    static void show(QWidget *parent, const QString &text);
};
