#pragma once

#include <QPixmap>

class QWidget;

/** The open-picture step both panels share: the file dialog, the upload folder and the loader. */
class PictureOpener
{
public:
    /**
     * Asks the user for a picture file in the remembered upload folder, modally over @p parent,
     * remembers the chosen file (also one that turns out unreadable, so that the next dialog
     * opens beside it) and loads it through the host's loader, upright.
     *
     * A null pixmap when the user cancelled (nothing is remembered then) or when the file is no
     * readable picture, in which case the user has been warned in a modal box over @p parent.
     */
    static QPixmap open(QWidget *parent);
};
