#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QMimeData;

/**
 * What a drop or a paste offers as a picture: a local file, or picture data (encoded bytes or a
 * picture another program placed as such). It only says what is offered; whether it is a
 * picture is the loader's to decide (PictureOpener::take).
 */
class PictureOffer
{
public:
    /**
     * Whether @p mime offers a picture, told without fetching any picture data (which may come
     * from another program): the address of a local regular file (a file link, or a text that
     * is one), or data of an image type. Folders, addresses that name nothing on this machine
     * and texts that are no such address offer nothing.
     */
    static bool isOffered(const QMimeData *mime);

    /**
     * The picture @p mime offers, fetched now so that it outlives the drag or the clipboard: the
     * first local regular file it names before any picture data, since a file is also
     * remembered as the upload path. Empty when isOffered() is false or the data is empty.
     */
    static PictureOffer from(const QMimeData *mime);

    bool isEmpty() const;
    /** The offered local file; empty for picture data. */
    QString filePath() const { return m_filePath; }
    /** The offered data as a file's bytes, whatever the form it came in; empty for a file. */
    QByteArray fileBytes() const;

private:
    QString m_filePath;
    QByteArray m_bytes;
    QImage m_image;
};
