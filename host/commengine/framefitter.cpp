#include "framefitter.h"

#include <QRect>

#include <utility>

QImage FrameFitter::fit(const QImage &picture, const QSize &size, bool mirrored)
{
    if (picture.isNull() || size.isEmpty())
        return QImage();
    // Widest or tallest part of the picture with the frame's aspect ratio, centred; computed in
    // 64 bits because a 1280-wide picture times a 720-high frame already nears 2^20.
    const qint64 pw = picture.width();
    const qint64 ph = picture.height();
    QRect part;
    if (pw * size.height() > ph * size.width()) {
        const int w = int(qMax<qint64>(1, (ph * size.width() + size.height() / 2) / size.height()));
        part = QRect(int(pw - w) / 2, 0, w, int(ph));
    } else {
        const int h = int(qMax<qint64>(1, (pw * size.height() + size.width() / 2) / size.width()));
        part = QRect(0, int(ph - h) / 2, int(pw), h);
    }

    QImage frame;
    if (picture.depth() % 8 == 0) {
        // A view of the part over the picture's own pixels: the scaling below makes the only copy.
        const int bytesPerPixel = picture.depth() / 8;
        const QImage view(picture.constBits() + part.y() * picture.bytesPerLine() +
                              part.x() * bytesPerPixel,
                          part.width(), part.height(), picture.bytesPerLine(), picture.format());
        frame = part.size() == size
                    ? view.copy()
                    : view.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        frame = picture.copy(part).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (mirrored)
        frame = std::move(frame).mirrored(true, false);
    // Receivers use every frame in its own pixels, whatever the source was tagged with.
    frame.setDevicePixelRatio(1);
    return frame;
}
