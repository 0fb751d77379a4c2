#pragma once

#include <avatartype.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QPixmap>
#include <QString>

class QTextStream;

/**
 * The avatar maker's local-picture path without a window: the picture file's bytes are dropped
 * onto an off-screen panel, which loads them as it loads a chosen file, and the panel hands over
 * its finished picture at once, so the result is what a host receives after OK when the user
 * leaves the picture as it came.
 */
class HeadlessRender
{
    Q_DECLARE_TR_FUNCTIONS(HeadlessRender)

public:
    /** Exit code for a picture that cannot be read or an output that cannot be written. */
    static constexpr int kFailed = 1;

    /**
     * Renders @p input for @p type, turned @p quarterTurns quarter turns clockwise as the crop
     * view turns it, into the file @p output in @p format (as QImageWriter names it) and
     * returns 0. When the picture cannot be read, writes the text of the panel's warning
     * to @p errors, once, and returns kFailed without touching @p output; an output that cannot
     * be written is reported the same way and leaves no partial file behind, and a file that was
     * there before stays as it was. A dialog the panel opens unasked ends the run the same way.
     * The user's settings are neither read nor written: the panel is not asked to remember the
     * file, and no file dialog keeps a history of it. Nothing else is written to @p errors.
     */
    static int run(AvatarType type, const QString &input, const QString &output,
                   const QByteArray &format, int quarterTurns, QTextStream &errors);
};
