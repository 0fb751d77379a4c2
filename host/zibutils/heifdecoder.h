#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

class QIODevice;

/**
 * Decodes the primary picture of a HEIC or AVIF file with libheif, turned upright by the file's
 * own rotation and mirror properties (EXIF orientation, which the format says to ignore, is left
 * alone). Before anything is decoded, every picture the file codes must be coded at the size its
 * extent property states, and every item's data must lie inside the file: a decoder never
 * allocates for a size the container hid, nor starts on data that is cut off.
 */
class HeifDecoder
{
public:
    /**
     * "avif" or "heif" for a file whose first bytes @p start name it a HEIF file coded in AV1 or
     * otherwise; empty for any other file.
     */
    static QByteArray formatOf(const QByteArray &start);

    /** Reads from @p device, from its start; the device must outlive the decoder. */
    explicit HeifDecoder(QIODevice *device);
    ~HeifDecoder();
    HeifDecoder(const HeifDecoder &) = delete;
    HeifDecoder &operator=(const HeifDecoder &) = delete;

    /**
     * Reads and checks the container; false for a broken or cut-off file, one whose coded
     * sizes differ from the sizes it states, or a side above @p mostSide.
     */
    bool readHeader(int mostSide);

    /** The size of the picture shown, upright; valid after readHeader(). */
    QSize size() const;

    /**
     * The upright picture, 8 bits a sample, its colour space the file's profile where it has
     * one; a null image for data that does not decode to size().
     */
    QImage decode();

    struct Session;

private:
    Session *m_session;
};
