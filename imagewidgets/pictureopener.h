#pragma once

#include <QPixmap>

class QString;
class QWidget;

/** The open-picture step both panels share: the file dialog, the upload folder and the loader. */
class PictureOpener
{
public:
    /** Opens pictures modally over @p parent, which must outlive the opener. */
    explicit PictureOpener(QWidget *parent);
    virtual ~PictureOpener();

    /**
     * Asks the user for a picture file in the remembered upload folder, remembers the chosen
     * file (also one that turns out unreadable, so that the next dialog opens beside it) and
     * loads it, upright. While it loads, which holds the GUI thread for as long as the decode
     * takes, the busy cursor shows and the parent's window has already been repainted without
     * the dialog; the cursor is back before the call returns or warns.
     *
     * A null pixmap when the user cancelled (nothing is remembered then) or when the file is no
     * readable picture, in which case the user has been warned in a modal box over the parent.
     */
    QPixmap choose();

    /** choose() with an opener over @p parent. */
    static QPixmap open(QWidget *parent);

protected:
    /** Reads the chosen file @p path: the host's loader; a null pixmap for no picture. */
    virtual QPixmap load(const QString &path) const;

private:
    QWidget *m_parent;
};
