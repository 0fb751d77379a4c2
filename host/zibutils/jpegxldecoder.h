#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

class QIODevice;

/**
 * Decodes the first frame of a JPEG XL file with libjxl, reading it in chunks, turned upright by
 * its orientation and written straight into the caller's picture. What libjxl allocates through
 * its memory manager is held to what a picture of the header's size takes. Debian 12's libjxl
 * (0.7) takes its frame's planes and its threads' buffers with malloc, outside that budget: the
 * header's size, checked by the caller before decode(), is what bounds those, and a file too short
 * for its first frame is refused by readHeader() where its headers tell so.
 */
class JpegXlDecoder
{
public:
    /** Whether a file whose first bytes are @p start is a JPEG XL file. */
    static bool isJpegXl(const QByteArray &start);

    /** Reads from @p device, from its start; the device must outlive the decoder. */
    explicit JpegXlDecoder(QIODevice *device);
    ~JpegXlDecoder();
    JpegXlDecoder(const JpegXlDecoder &) = delete;
    JpegXlDecoder &operator=(const JpegXlDecoder &) = delete;

    /** Reads the header; false when it is broken or cut off. */
    bool readHeader();

    /** The size of the picture shown, upright; valid after readHeader(). */
    QSize size() const;

    /**
     * The format decode() writes: grey or RGBA, 8 or 16 bits a sample, opaque or with (possibly
     * premultiplied) alpha, as the file holds it. Valid after readHeader().
     */
    QImage::Format format() const;

    /**
     * Decodes the picture into @p picture, of size() and format(). Its colour space becomes that
     * of the decoded pixels where it is not sRGB: lossy files come as sRGB, lossless ones in
     * their own profile. False for broken or cut-off data, in which case @p picture holds what
     * was decoded before.
     *
     * Once per decoder.
     */
    bool decode(QImage *picture);

    struct Session;

private:
    Session *m_session;
};
