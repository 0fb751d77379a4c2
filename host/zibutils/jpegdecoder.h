#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <QSize>

class QIODevice;

/**
 * Decodes one JPEG from a device with libjpeg, reading it in small chunks, reduced by libjpeg's
 * own scaling where asked and turned upright band by band straight into the caller's picture: no
 * second picture-sized buffer ever exists. Broken data gives false, never a crash; libjpeg's
 * warnings are not printed.
 */
class JpegDecoder
{
public:
    /** Reads from @p device's current position; the device must outlive the decoder. */
    explicit JpegDecoder(QIODevice *device);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder &) = delete;
    JpegDecoder &operator=(const JpegDecoder &) = delete;

    /** Reads the markers up to the first scan; false when they are broken or missing. */
    bool readHeader();

    /** The stored size in pixels, before any orientation; valid after readHeader(). */
    QSize size() const;

    /**
     * The format decode() writes: Format_Grayscale8 for grey files, Format_RGB32 for YCbCr and
     * RGB; Format_Invalid for colour models it does not decode (CMYK, YCCK), which are left to
     * Qt's reader.
     */
    QImage::Format format() const;

    /**
     * Whether the file comes in several scans (progressive ones do): libjpeg then holds all its
     * coefficients until the last scan is in, and decode() gives them back as it writes the
     * picture's rows (not in builds without mmap, which keep them to the end). Valid after
     * readHeader().
     */
    bool hasMultipleScans() const;

    /**
     * The fewest bits of entropy-coded data that can hold every block of this file with Huffman
     * codes, none shorter than a bit: one a block in a progressive file's first DC scan, two (a DC
     * and an end-of-block code) in a sequential one. 0 for arithmetic-coded files, whose codes
     * take less. Valid after readHeader().
     */
    qint64 leastCodedBits() const;

    /**
     * The stored size libjpeg gives at @p eighths / 8 of the full size (1 to 8), as libjpeg rounds
     * it: up. Invalid after an error.
     */
    QSize scaledSize(int eighths);

    /**
     * Decodes the whole picture at @p eighths / 8 of its size into @p picture, turned by
     * @p transformation the way Qt's reader turns it (mirror and flip first, then a quarter
     * turn clockwise). @p picture must be of format(), its size the turned scaledSize() or, to
     * reach an exact reduction, one pixel less on a side, the stored picture's last column or
     * row then being left out. Its colour space becomes the file's ICC profile, if any. False
     * for broken or cut-off data, in which case @p picture holds garbage.
     *
     * Once per decoder.
     */
    bool decode(int eighths, QImageIOHandler::Transformations transformation, QImage *picture);

    struct Session;

private:
    Session *m_session;
};
