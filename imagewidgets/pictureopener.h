#pragma once

#include <QPixmap>

class PictureOffer;
class QString;
class QWidget;

/**
 * The open-picture step both panels share: the file dialog, the upload folder and the loader;
 * also the way in for a picture that is dropped or pasted.
 */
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

    /**
     * Loads what a drop or a paste offers as choose() loads a chosen file: the same loader,
     * busy cursor and warning. An offered file is remembered as the upload folder, also when it
     * is refused; picture data is not, and is never written anywhere the user would find it.
     * A null pixmap for an empty offer (no warning) or one the loader refuses (warned).
     */
    QPixmap take(const PictureOffer &offer);

protected:
    /** Reads the chosen file @p path: the host's loader; a null pixmap for no picture. */
    virtual QPixmap load(const QString &path) const;

private:
    QPixmap openFile(const QString &path);
    QPixmap loadOrWarn(const QString &path);

    QWidget *m_parent;
};
