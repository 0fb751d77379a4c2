#pragma once

#include "avatarkit_export.h"

#include <QString>
#include <QStringList>

/**
 * The picture formats both panels offer in their open-picture dialogs: exactly those the host's
 * loader reads in this process (ZibUtils::pictureFormats), so that no dialog offers a file the
 * loader would then refuse, and no hint names a format whose plugin is missing.
 */
class AVATARKIT_EXPORT PictureFormats
{
public:
    /**
     * The QFileDialog filter: the catalogue's caption for pictures ("ID_OpenImage_FilterJpgGifPng")
     * followed by the file patterns of every offered format, e.g. "Pictures (*.jpg *.jpeg *.png)".
     * Patterns that a catalogue writes into its caption are replaced by the real ones.
     */
    static QString dialogFilter();

    /** The offered formats' names as users know them ("JPEG", "HEIC", ...), in dialog order. */
    static QStringList names();

    /** The hint that tells which formats can be opened ("ID_MakeAvatar_OnlySupport"). */
    static QString supportHint();
    /** The same list in another catalogue @p text: at its "%1", or after it. */
    static QString supportHint(const QString &text);
};
