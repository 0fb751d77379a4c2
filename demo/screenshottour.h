#pragma once

#include "avatarmakerpage.h"

#include <QString>

class QTextStream;

/**
 * Opens each panel as the demo host does, walks it into its main steps as a user would (a
 * sample picture opened through the file dialog, the camera, the cover library) and saves a
 * picture of each step into a folder: the README's screenshots.
 */
class ScreenshotTour
{
public:
    /**
     * Saves the pictures into @p directory (created if needed), reporting each file on @p log.
     * @p samplePicture is the photo the crop steps open; @p cameras what the camera step lists.
     * Returns 0, or 1 when a picture could not be saved or a step could not be reached.
     */
    static int run(const QString &directory, const QString &samplePicture,
                   AvatarMakerPage::CameraChoice cameras, QTextStream &log);
};
