#pragma once

#include <avatartype.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QPixmap>
#include <QString>

class QTextStream;

/**
 * The avatar maker's local-picture path without a window: an off-screen panel opens the picture
 * through its file dialog, answered as a user would, and hands over its finished picture at once,
 * so the result is what a host receives after OK when the user leaves the picture as it came.
 */
class HeadlessRender
{
    Q_DECLARE_TR_FUNCTIONS(HeadlessRender)

public:
    /** Exit code for a picture that cannot be read or an output that cannot be written. */
    static constexpr int kFailed = 1;

    /**
     * Renders @p input for @p type into the file @p output in @p format (as QImageWriter names
     * it) and returns 0. When the picture cannot be read, writes the text of the panel's warning
     * box to @p errors and returns kFailed without touching @p output; an output that cannot be
     * written is reported the same way and leaves no partial file behind, and a file that was
     * there before stays as it was. The panel remembers the file's folder for its next dialog,
     * as it does for a user.
     */
    static int run(AvatarType type, const QString &input, const QString &output,
                   const QByteArray &format, QTextStream &errors);
};
