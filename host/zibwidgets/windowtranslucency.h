#pragma once

#include <QString>

/**
 * Whether a frameless window can show through its transparent pixels. Internal to the widget
 * kit.
 */
class WindowTranslucency
{
public:
    /**
     * True where the windows of the platform plugin @p platformName blend with what lies beneath:
     * everywhere but on X11 without a compositing manager, where transparent pixels show black.
     */
    static bool available(const QString &platformName, bool compositingManagerRunning);

    /** available() for the running application. */
    static bool available();
};
