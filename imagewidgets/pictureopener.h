#pragma once

#include <QPixmap>
#include <QSize>

#include <memory>

class FullPicture;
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

    /** A chosen picture, and its full load where the picture is a reduced first copy. */
    struct Chosen
    {
        QPixmap picture;
        /** Null where the picture is the file's whole picture, or there is none. */
        std::unique_ptr<FullPicture> full;
    };

    /**
     * choose() for a crop view whose fitted window takes @p need device pixels: a JPEG that
     * the window needs at most a half, a quarter or an eighth of comes first as a reduced
     * decode (ReducedPicture), upright, while its full load goes on off the GUI thread; the
     * caller puts the full picture in its place once it is in, or undoes the reduced one and
     * warns if the full load refuses the file. Any other file is loaded as choose() loads it,
     * with no full load to follow.
     */
    Chosen chooseFirst(const QSize &need);

    /** chooseFirst() with an opener over @p parent. */
    static Chosen openFirst(QWidget *parent, const QSize &need);

    /** The modal warning, over @p parent, that a file is no readable picture. */
    static void warnRefused(QWidget *parent);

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
    QString askForFile() const;
    QPixmap openFile(const QString &path);
    QPixmap loadOrWarn(const QString &path);

    QWidget *m_parent;
};
