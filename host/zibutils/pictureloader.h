#pragma once

#include <QImage>
#include <QSize>
#include <QVector>

class QIODevice;

/**
 * Turns a picture file's bytes into an upright picture within the loader's limits: tells the
 * format from the content, refuses absurd sizes and cut-off JPEGs before decoding, reduces JPEGs
 * above the pixel limit while decoding them.
 */
class PictureLoader
{
public:
    /** A format the loader reads. */
    struct Format
    {
        const char *name;         // as users know it
        const char *readerFormat; // the key of Qt's image handler
        const char *suffixes;     // separated by spaces, usual one first
        bool decodedHere;         // by a decoder of our own, whatever plugins there are
    };

    /**
     * The formats the loader accepts that it decodes itself or an image plugin of this process
     * reads, in order.
     */
    static QVector<const Format *> presentFormats();

    /** Whether a handler of Qt's reads @p format, loading no plug-in but the one that names it. */
    static bool isReadable(const QByteArray &format);

    /**
     * The picture in @p device, turned upright, in its own pixels; a null image for anything
     * that is not a readable picture within the limits. With a valid @p coverSize, decoded at the
     * smallest size whose upright picture covers it, never above the file's own size.
     */
    static QImage read(QIODevice *device, const QSize &coverSize);
};
