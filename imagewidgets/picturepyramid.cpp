#include "picturepyramid.h"

#include "cropgeometry.h"
#include "levelmemory.h"
#include "workerpool.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int kSmallestSide = 64;
// Below this a band is not worth waking a thread for: on a busy machine a woken thread may start
// late, and the GUI thread waits for the last band. A camera frame's or a small photo's levels
// are made on the calling thread or a few others.
constexpr int kMinPixelsPerTask = 256 * 1024;

// The rounded mean of four pixels, each of their four bytes on its own: the low two bits of
// every byte are summed apart so that no byte carries into the next.
inline quint32 mean4(quint32 a, quint32 b, quint32 c, quint32 d)
{
    const quint32 high = ((a >> 2) & 0x3F3F3F3Fu) + ((b >> 2) & 0x3F3F3F3Fu) +
                         ((c >> 2) & 0x3F3F3F3Fu) + ((d >> 2) & 0x3F3F3F3Fu);
    const quint32 low = (((a & 0x03030303u) + (b & 0x03030303u) + (c & 0x03030303u) +
                          (d & 0x03030303u) + 0x02020202u) >>
                         2) &
                        0x03030303u;
    return high + low;
}

// One row of a half-size level from two rows of 32-bit pixels of the level above.
void halveRow(const quint32 *top, const quint32 *bottom, quint32 *out, int width)
{
    int x = 0;
#ifdef __SSE2__
    // Four pixels at a time with the same rounded mean: 16-bit sums of each channel of the two
    // rows, then of the two columns, plus 2, shifted down by 2.
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    const auto pairSums = [&](const quint32 *t, const quint32 *b) {
        const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t));
        const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
        const __m128i first =
            _mm_add_epi16(_mm_unpacklo_epi8(upper, zero), _mm_unpacklo_epi8(lower, zero));
        const __m128i second =
            _mm_add_epi16(_mm_unpackhi_epi8(upper, zero), _mm_unpackhi_epi8(lower, zero));
        const __m128i sums = _mm_unpacklo_epi64(_mm_add_epi16(first, _mm_srli_si128(first, 8)),
                                                _mm_add_epi16(second, _mm_srli_si128(second, 8)));
        return _mm_srli_epi16(_mm_add_epi16(sums, two), 2);
    };
    for (; x + 4 <= width; x += 4) {
        const __m128i left = pairSums(top + 2 * x, bottom + 2 * x);
        const __m128i right = pairSums(top + 2 * x + 4, bottom + 2 * x + 4);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_packus_epi16(left, right));
    }
#endif
    for (; x < width; ++x)
        out[x] = mean4(top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]);
}

// Pixels [x, x + width) of row @p y of a level of @p format half the size of @p whole, into
// @p out, from rows 2·y and 2·y + 1 of @p whole. A picture of another format than the level's is
// converted two rows at a time, never whole.
void halveRowOf(const QImage &whole, QImage::Format format, int y, int x, int width, quint32 *out)
{
    if (whole.format() == format) {
        halveRow(reinterpret_cast<const quint32 *>(whole.constScanLine(2 * y)) + 2 * x,
                 reinterpret_cast<const quint32 *>(whole.constScanLine(2 * y + 1)) + 2 * x, out,
                 width);
        return;
    }
    const QImage pair = whole.copy(2 * x, 2 * y, 2 * width, 2).convertToFormat(format);
    halveRow(reinterpret_cast<const quint32 *>(pair.constScanLine(0)),
             reinterpret_cast<const quint32 *>(pair.constScanLine(1)), out, width);
}

// Rows [first, last) of @p half from rows 2·y and 2·y + 1 of @p whole.
void halveRows(const QImage &whole, QImage &half, int first, int last)
{
    for (int y = first; y < last; ++y)
        halveRowOf(whole, half.format(), y, 0, half.width(),
                   reinterpret_cast<quint32 *>(half.scanLine(y)));
}

// For each of @p count output pixels over [@p from, @p from + @p count · @p step) of a line of
// level pixels: the first level pixel it covers and how much of each it covers, up to its end.
struct Spans
{
    QVector<int> first;
    QVector<int> end;
    QVector<float> weights; // per output pixel, the level pixels [first, first + end - first)
    QVector<int> offset;    // where each output pixel's weights start
};

Spans spansOf(double from, double step, int count, int levelSize)
{
    Spans spans;
    spans.first.resize(count);
    spans.end.resize(count);
    spans.offset.resize(count);
    for (int i = 0; i < count; ++i) {
        const double left = from + i * step;
        const double right = std::min(double(levelSize), left + step);
        const int first = std::max(0, int(std::floor(left)));
        const int end = std::max(first + 1, std::min(levelSize, int(std::ceil(right))));
        spans.first[i] = first;
        spans.end[i] = end;
        spans.offset[i] = spans.weights.size();
        const auto cover = [left, right](int p) {
            return std::max(0.0, std::min(right, p + 1.0) - std::max(left, double(p)));
        };
        double total = 0;
        for (int p = first; p < end; ++p)
            total += cover(p);
        for (int p = first; p < end; ++p)
            spans.weights.append(float(total > 0 ? cover(p) / total : 1.0 / (end - first)));
    }
    return spans;
}

bool is32BitFormat(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

// The format of a level below @p whole: a 32-bit one.
QImage::Format levelFormat(const QImage &whole)
{
    return is32BitFormat(whole.format()) ? whole.format()
           : whole.hasAlphaChannel()     ? QImage::Format_ARGB32_Premultiplied
                                         : QImage::Format_RGB32;
}

// A level half the size of @p whole, in a 32-bit format; null where it would be empty.
QImage emptyHalf(const QImage &whole)
{
    if (whole.width() < 2 || whole.height() < 2)
        return QImage();
    return QImage(whole.width() / 2, whole.height() / 2, levelFormat(whole));
}

bool hasRoomBelow(const QSize &size)
{
    return size.width() / 2 >= kSmallestSide && size.height() / 2 >= kSmallestSide;
}

int rowsPerTask(int width)
{
    return (kMinPixelsPerTask + width - 1) / width;
}

QImage halve(const QImage &whole)
{
    QImage half = emptyHalf(whole);
    if (half.isNull())
        return half;
    // One band of rows per thread, none too small to be worth waking a thread for.
    WorkerPool::forRanges(
        half.height(), rowsPerTask(half.width()),
        [&whole, &half](int first, int last) { halveRows(whole, half, first, last); });
    return half;
}

// The level a quarter the size of @p picture, as halving it twice makes it, without its
// level 1: each pair of level 1's rows is made on the side and halved at once.
QImage quartered(const QImage &picture)
{
    const QImage::Format format = levelFormat(picture);
    const int halfWidth = picture.width() / 2;
    QImage quarter(halfWidth / 2, picture.height() / 4, format);
    if (quarter.isNull())
        return quarter;
    WorkerPool::forRanges(quarter.height(), rowsPerTask(2 * halfWidth), [&](int first, int last) {
        std::vector<quint32> rows(2 * size_t(halfWidth));
        for (int y = first; y < last; ++y) {
            halveRowOf(picture, format, 2 * y, 0, halfWidth, rows.data());
            halveRowOf(picture, format, 2 * y + 1, 0, halfWidth, rows.data() + halfWidth);
            halveRow(rows.data(), rows.data() + halfWidth,
                     reinterpret_cast<quint32 *>(quarter.scanLine(y)), quarter.width());
        }
    });
    return quarter;
}

// Level 1's rows are made in bands of this many.
constexpr int kBandRows = 16;
// Pixels beyond a read's part that a smooth draw's samples reach.
constexpr int kSampledMargin = 2;

} // namespace

struct PicturePyramid::LazyLevel
{
    // The columns [left, right) of a band's rows that are made, and the reads that hold them.
    struct Band
    {
        int left = 0;
        int right = 0;
        int readers = 0;
    };

    explicit LazyLevel(const QImage &picture)
        : above(picture)
        , level(LevelMemory::image(QSize(picture.width() / 2, picture.height() / 2),
                                   levelFormat(picture)))
        // Written through this, never through the image: its copies share it and would detach.
        , bits(const_cast<uchar *>(level.constBits()))
        , bands(size_t((level.height() + kBandRows - 1) / kBandRows))
    {}

    // The bands and columns @p part (with the margin of a smooth draw's samples) reaches, as
    // [first band, last band) and [left, right).
    void reach(const QRect &part, int *first, int *last, int *left, int *right) const
    {
        const QRect wide =
            part.adjusted(-kSampledMargin, -kSampledMargin, kSampledMargin, kSampledMargin)
                .intersected(level.rect());
        *first = wide.isEmpty() ? 0 : wide.top() / kBandRows;
        *last = wide.isEmpty() ? 0 : wide.bottom() / kBandRows + 1;
        *left = wide.left();
        *right = wide.right() + 1;
    }

    void makeColumns(int band, int left, int right)
    {
        const int end = std::min(level.height(), (band + 1) * kBandRows);
        for (int y = band * kBandRows; y < end; ++y)
            halveRowOf(above, level.format(), y, left, right - left,
                       reinterpret_cast<quint32 *>(bits + y * level.bytesPerLine()) + left);
    }

    // Makes what @p part reaches, under the mutex; @p hold: counts as read until release().
    void make(const QRect &part, bool hold)
    {
        int first, last, left, right;
        reach(part, &first, &last, &left, &right);
        if (first < last) {
            m_reachedFirst =
                m_reachedFirst < m_reachedLast ? std::min(m_reachedFirst, first) : first;
            m_reachedLast = std::max(m_reachedLast, last);
        }
        for (int index = first; index < last; ++index) {
            Band &band = bands[size_t(index)];
            if (band.left == band.right) {
                makeColumns(index, left, right);
                band.left = left;
                band.right = right;
            } else {
                if (left < band.left)
                    makeColumns(index, left, band.left);
                if (right > band.right)
                    makeColumns(index, band.right, right);
                band.left = std::min(band.left, left);
                band.right = std::max(band.right, right);
            }
            if (hold)
                ++band.readers;
        }
    }

    void release(const QRect &part)
    {
        int first, last, left, right;
        reach(part, &first, &last, &left, &right);
        for (int index = first; index < last; ++index)
            --bands[size_t(index)].readers;
    }

    // For a draw that reaches the bands [@p drawnFirst, @p drawnLast), made already: gives back
    // the rows of every band that no read holds and that nothing reached since the draw before,
    // this one included. The previews read level 1 between two draws of the view from another
    // level, and a view goes back and forth between two zooms as steps and their undoing do:
    // neither then remakes rows on every step.
    void giveBackOthers(int drawnFirst, int drawnLast)
    {
        const int reachedFirst = std::exchange(m_reachedFirst, drawnFirst);
        const int reachedLast = std::exchange(m_reachedLast, drawnLast);
        const qsizetype line = level.bytesPerLine();
        int run = -1; // the first band of a run that goes back
        bool anyMade = false;
        for (int index = 0; index <= int(bands.size()); ++index) {
            const bool goes = index < int(bands.size()) &&
                              (index < reachedFirst || index >= reachedLast) &&
                              bands[size_t(index)].readers == 0;
            if (goes) {
                if (run < 0)
                    run = index;
                Band &band = bands[size_t(index)];
                anyMade = anyMade || band.left != band.right;
                band.left = band.right = 0;
                continue;
            }
            // Whole pages alone: a page shared with a band that stays keeps its rows. A run with
            // nothing made costs no call, as at the fit, where every draw gives back nothing.
            if (run >= 0 && anyMade)
                LevelMemory::giveBack(
                    bits + qsizetype(run) * kBandRows * line,
                    bits +
                        std::min<qsizetype>(level.height(), qsizetype(index) * kBandRows) * line);
            run = -1;
            anyMade = false;
        }
    }

    QMutex mutex;
    const QImage above;
    const QImage level;
    uchar *const bits;
    std::vector<Band> bands;
    // Once the whole level has been handed out, nothing goes back.
    bool kept = false;

private:
    // The bands reached since the last draw, by it and by reads, as [first, last).
    int m_reachedFirst = 0;
    int m_reachedLast = 0;
};

// A read of a part of a level by reduced() or averaged(), on any thread: level 1's rows it
// reaches are made and held until it ends.
class PicturePyramid::PartRead
{
public:
    PartRead(const PicturePyramid &pyramid, int index, const QRect &part)
        : m_lazy(index == 1 ? pyramid.m_lazy.get() : nullptr)
        , m_part(part)
    {
        if (!m_lazy)
            return;
        QMutexLocker lock(&m_lazy->mutex);
        m_lazy->make(m_part, true);
    }
    ~PartRead()
    {
        if (!m_lazy)
            return;
        QMutexLocker lock(&m_lazy->mutex);
        m_lazy->release(m_part);
    }
    PartRead(const PartRead &) = delete;
    PartRead &operator=(const PartRead &) = delete;

private:
    LazyLevel *const m_lazy;
    const QRect m_part;
};

PicturePyramid::PicturePyramid(const QImage &picture)
{
    if (picture.isNull())
        return;
    m_levels.append(picture);
    if (!hasRoomBelow(picture.size()))
        return;
    m_lazy = std::make_shared<LazyLevel>(picture);
    m_levels.append(m_lazy->level);
    if (!hasRoomBelow(m_lazy->level.size()))
        return;
    m_levels.append(quartered(picture));
    while (hasRoomBelow(m_levels.last().size())) {
        const QImage next = halve(m_levels.last());
        if (next.isNull())
            break;
        m_levels.append(next);
    }
}

const QImage &PicturePyramid::level(int index) const
{
    if (index == 1 && m_lazy) {
        QMutexLocker lock(&m_lazy->mutex);
        m_lazy->kept = true;
        m_lazy->make(m_lazy->level.rect(), false);
    }
    return m_levels.at(index);
}

const QImage &PicturePyramid::drawnPart(int index, const QRect &part) const
{
    if (m_lazy) {
        QMutexLocker lock(&m_lazy->mutex);
        int first = 0, last = 0, left, right;
        if (index == 1) {
            m_lazy->make(part, false);
            m_lazy->reach(part, &first, &last, &left, &right);
        }
        if (!m_lazy->kept)
            m_lazy->giveBackOthers(first, last);
    }
    return m_levels.at(index);
}

int PicturePyramid::madeRows(int index) const
{
    if (index != 1 || !m_lazy)
        return m_levels.at(index).height();
    QMutexLocker lock(&m_lazy->mutex);
    int rows = 0;
    for (size_t band = 0; band < m_lazy->bands.size(); ++band) {
        if (m_lazy->bands[band].left != m_lazy->bands[band].right)
            rows += std::min(kBandRows, m_lazy->level.height() - int(band) * kBandRows);
    }
    return rows;
}

QImage PicturePyramid::halved(const QImage &picture)
{
    QImage half = emptyHalf(picture);
    if (!half.isNull())
        halveRows(picture, half, 0, half.height());
    return half;
}

int PicturePyramid::levelFor(const QSizeF &source, const QSizeF &minimum) const
{
    int index = 0;
    while (index + 1 < m_levels.size() && source.width() / (1 << (index + 1)) >= minimum.width() &&
           source.height() / (1 << (index + 1)) >= minimum.height())
        ++index;
    return index;
}

QRect PicturePyramid::levelRect(int index, const QRect &source) const
{
    const double scale = 1.0 / (1 << index);
    const int left = int(std::lround(source.x() * scale));
    const int top = int(std::lround(source.y() * scale));
    const int right = int(std::lround((source.x() + source.width()) * scale));
    const int bottom = int(std::lround((source.y() + source.height()) * scale));
    return QRect(left, top, right - left, bottom - top).intersected(m_levels.at(index).rect());
}

QImage PicturePyramid::reduced(const QRect &source, const QSize &size) const
{
    if (isNull() || size.isEmpty())
        return QImage();
    const QRect inside = source.intersected(m_levels.first().rect());
    if (inside.isEmpty())
        return QImage();
    const int index = levelFor(inside.size(), QSizeF(size) * 2);
    const QRect part = levelRect(index, inside);
    if (part.isEmpty())
        return QImage();
    const PartRead read(*this, index, part);
    return CropGeometry::sharedPart(m_levels.at(index), part)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage PicturePyramid::averaged(const QRect &source, const QSize &size) const
{
    if (isNull() || size.isEmpty())
        return QImage();
    const QRect inside = source.intersected(m_levels.first().rect());
    if (inside.isEmpty())
        return QImage();
    const int index = levelFor(inside.size(), QSizeF(size));
    if (index == 0 && !is32BitFormat(m_levels.first().format()))
        return CropGeometry::sharedPart(m_levels.first(), inside)
            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QSize extent = m_levels.at(index).size();
    // A level's pixel k covers picture pixels [k·2^k, (k+1)·2^k): the source in level pixels
    // has fractional edges, which a scale of whole level pixels would round off and shift the
    // result by up to half a level pixel.
    const double scale = 1.0 / (1 << index);
    const Spans columns = spansOf(inside.x() * scale, inside.width() * scale / size.width(),
                                  size.width(), extent.width());
    const Spans rows = spansOf(inside.y() * scale, inside.height() * scale / size.height(),
                               size.height(), extent.height());
    QImage result(size, m_levels.at(index).format());
    if (result.isNull())
        return result;
    // Across first, into one line of channel sums per level row under the result, then down.
    const int top = rows.first.first();
    const int bottom = rows.end.last();
    const QRect reached(columns.first.first(), top, columns.end.last() - columns.first.first(),
                        bottom - top);
    const PartRead read(*this, index, reached);
    const QImage &level = m_levels.at(index);
    std::vector<float> across(size_t(bottom - top) * size_t(size.width()) * 4);
    for (int y = top; y < bottom; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(level.constScanLine(y));
        float *out = across.data() + size_t(y - top) * size_t(size.width()) * 4;
        for (int x = 0; x < size.width(); ++x, out += 4) {
            const float *weight = columns.weights.constData() + columns.offset[x];
            float sums[4] = {0, 0, 0, 0};
            for (int p = columns.first[x]; p < columns.end[x]; ++p, ++weight) {
                const QRgb pixel = line[p];
                sums[0] += *weight * float(qRed(pixel));
                sums[1] += *weight * float(qGreen(pixel));
                sums[2] += *weight * float(qBlue(pixel));
                sums[3] += *weight * float(qAlpha(pixel));
            }
            std::copy(sums, sums + 4, out);
        }
    }
    std::vector<float> sums(size_t(size.width()) * 4);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        const float *weight = rows.weights.constData() + rows.offset[y];
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (int p = rows.first[y]; p < rows.end[y]; ++p, ++weight) {
            const float *in = across.data() + size_t(p - top) * size_t(size.width()) * 4;
            for (size_t i = 0; i < sums.size(); ++i)
                sums[i] += *weight * in[i];
        }
        for (int x = 0; x < size.width(); ++x) {
            const float *s = sums.data() + size_t(x) * 4;
            const auto channel = [](float value) { return qBound(0, int(value + 0.5f), 255); };
            line[x] = qRgba(channel(s[0]), channel(s[1]), channel(s[2]), channel(s[3]));
        }
    }
    return result;
}
