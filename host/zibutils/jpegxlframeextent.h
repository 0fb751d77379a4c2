#pragma once

#include <QByteArray>

class QIODevice;

/**
 * Tells a JPEG XL file too short for its first frame from its headers alone, before a decoder
 * allocates the frame: libjxl takes the whole frame's memory first and finds the cut only when
 * it reaches the missing groups. The headers give every group's size in the frame's table of
 * contents. An embedded colour profile, entropy coded, is passed by libjxl, reading the headers
 * only.
 *
 * Only certainty counts: wherever a header takes a form not read here (a preview, an animation,
 * a permuted table, extensions, custom filters...), the file is not called cut, and the decoder
 * finds out for itself.
 */
class JpegXlFrameExtent
{
public:
    /**
     * Whether the file in @p device, from its start, certainly lacks bytes of its codestream's
     * first frame, bare or in its container's codestream boxes. Reads box headers and at most
     * the codestream's first megabyte.
     */
    static bool isCut(QIODevice *device);

    /**
     * Where the first frame of the codestream whose first bytes are @p head ends, counted from
     * the codestream's start; -1 where that cannot be told with certainty.
     */
    static qint64 firstFrameEnd(const QByteArray &head);
};
