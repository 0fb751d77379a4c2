#pragma once

#include <QPixmap>
#include <QRect>
#include <QSize>

class PicturePyramid;

/** The picture a panel hands to its host once the user is done. */
class FinishedPicture
{
public:
    /** Output size of avatars and square covers, in pixels. */
    static constexpr QSize squareSize() { return QSize(300, 300); }
    /** Output size of the 16:9 cover, in pixels. */
    static constexpr QSize wideSize() { return QSize(320, 180); }

    /**
     * @p crop stretched to exactly @p outputSize pixels (aspect ratio not kept) with smooth
     * scaling, over an opaque white background, so transparent parts come out white.
     * A null pixmap for a null crop or an empty size.
     */
    static QPixmap render(const QPixmap &crop, const QSize &outputSize);

    /**
     * As render(@p crop, @p outputSize), read from the reduced copy of @p pyramid's picture just
     * above the output size where the crop spans at least twice it, at a cost that does not grow
     * with the picture: @p source is where @p crop lies in that picture, in picture pixels. An
     * empty @p source, or one whose size is not the crop's, renders @p crop itself.
     */
    static QPixmap render(const QPixmap &crop, const QSize &outputSize,
                          const PicturePyramid &pyramid, const QRect &source);

    /**
     * The finished picture of a crop view turned by @p quarters quarter turns clockwise: as the
     * overload above, of @p crop (in the unturned picture's pixels) at @p outputSize turned
     * back, and then turned, so that the turn moves only the output's pixels. With a null
     * @p pyramid, as render(@p crop, @p outputSize) does.
     */
    static QPixmap render(const QPixmap &crop, const QSize &outputSize,
                          const PicturePyramid *pyramid, const QRect &source, int quarters);

private:
    static QPixmap overWhite(const QPixmap &scaled);
};
