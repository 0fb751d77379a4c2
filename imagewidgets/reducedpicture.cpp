#include "reducedpicture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace {

// What the host's loader reads at all: beyond these it refuses or reduces on its own terms, and
// the first picture would then not be a reduced copy of the one that follows.
constexpr int kMostSide = 32768;
constexpr qint64 kMostPixels = 100'000'000;
// A reduced first picture is a few MiB; one above this gains too little to be worth a second
// decode.
constexpr qint64 kMostReducedBytes = 32 * 1024 * 1024;
// Every 8 × 8 block of a JPEG's luma takes at least two bits of coded data (its DC and its end
// of block): a file shorter than that declares a picture its data cannot hold.
constexpr qint64 kLeastBitsPerBlock = 2;
// libjpeg's smallest scale.
constexpr int kLargestDivisor = 8;

QSize divided(const QSize &size, int divisor)
{
    return QSize(std::max(1, size.width() / divisor), std::max(1, size.height() / divisor));
}

// The declared size is read again for the decode, and the file may have changed in between.
bool withinLimits(const QSize &stored, int divisor)
{
    const QSize reduced = divided(stored, divisor);
    return stored.isValid() && stored.width() <= kMostSide && stored.height() <= kMostSide &&
           qint64(stored.width()) * stored.height() <= kMostPixels &&
           qint64(reduced.width()) * reduced.height() * 4 <= kMostReducedBytes;
}

// Whether @p path is a JPEG by its content whose frame is sequential (baseline or extended),
// read from its markers up to the frame. A progressive file's decoder holds every coefficient of
// the whole picture however small it writes it: its reduced decode takes twice the full
// picture's memory beside the full load, and little less time than a full decode.
bool isSequentialJpeg(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray soi = file.read(2);
    if (soi.size() != 2 || uchar(soi[0]) != 0xFF || uchar(soi[1]) != 0xD8)
        return false;
    // Segments before the frame: application data, tables, comments; a file with more than
    // this many is no camera's.
    for (int segments = 0; segments < 64; ++segments) {
        const QByteArray head = file.read(4);
        if (head.size() != 4 || uchar(head[0]) != 0xFF)
            return false;
        const uchar marker = uchar(head[1]);
        if (marker == 0xC0 || marker == 0xC1)
            return true;
        // Any other frame (progressive, lossless, arithmetic-coded) or a scan before a frame.
        if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
             marker != 0xCC) ||
            marker == 0xDA)
            return false;
        const int length = (uchar(head[2]) << 8) | uchar(head[3]);
        if (length < 2 || !file.seek(file.pos() + length - 2))
            return false;
    }
    return false;
}

} // namespace

int ReducedPicture::divisorFor(const QSize &upright, const QSize &need)
{
    if (upright.isEmpty() || need.isEmpty())
        return 1;
    for (const int divisor : {kLargestDivisor, 4, 2}) {
        const QSize reduced = divided(upright, divisor);
        // The fit scales the picture by the larger of the two ratios; at or below 1 the window
        // takes no more pixels than the reduced picture has.
        const double fit = std::max(double(need.width()) / reduced.width(),
                                    double(need.height()) / reduced.height());
        if (fit <= 1.0)
            return divisor;
    }
    return 1;
}

int ReducedPicture::divisorOf(const QString &path, const QSize &need)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0 || !isSequentialJpeg(path))
        return 1;
    QImageReader reader(path, "jpeg");
    // Qt's JPEG reader and no other, whatever the file holds by the time it is read.
    reader.setAutoDetectImageFormat(false);
    const QSize stored = reader.size();
    if (!withinLimits(stored, kLargestDivisor))
        return 1;
    const qint64 blocks = qint64((stored.width() + 7) / 8) * ((stored.height() + 7) / 8);
    if (info.size() * 8 < blocks * kLeastBitsPerBlock)
        return 1;
    const bool quarterTurned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const int divisor = divisorFor(quarterTurned ? stored.transposed() : stored, need);
    return withinLimits(stored, divisor) ? divisor : 1;
}

QImage ReducedPicture::read(const QString &path, int divisor)
{
    if (divisor < 2 || !isSequentialJpeg(path))
        return {};
    QImageReader reader(path, "jpeg");
    // Qt's JPEG reader and no other, whatever the file holds by the time it is read.
    reader.setAutoDetectImageFormat(false);
    const QSize stored = reader.size();
    if (!withinLimits(stored, divisor))
        return {};
    // Qt's reader picks libjpeg's scale from the whole ratio of the file's size to the asked
    // one: asked for the size rounded down it takes the divisor itself (rounded up, a side that
    // the divisor does not divide would make it decode at twice the size and scale that down).
    reader.setScaledSize(divided(stored, divisor));
    reader.setAutoTransform(true);
    return reader.read();
}

QImage ReducedPicture::read(const QString &path, const QSize &need)
{
    return read(path, divisorOf(path, need));
}
