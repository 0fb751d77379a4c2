/*
 * Encodes a synthetic picture as AVIF, decodes the same bytes through HeifDecoder and through
 * plain libheif calls, and compares the two results pixel by pixel. Each data row sets one chroma
 * sampling, matrix, range and size. heif_init() comes before the encoding, and heif_deinit() once
 * both decodes are done. Where no AVIF can be encoded, the row is skipped.
 */
#include "heifdecoder.h"

#include "phonebytes.h"

#include <QBuffer>
#include <QtTest>

#include <libheif/heif.h>

#include <algorithm>
#include <cstdlib>

// AVIF pictures shown as coded are decoded and converted by the decoder itself; every other
// picture by libheif. Both must give the same pixels.
class TstHeifDecoder : public QObject
{
    Q_OBJECT

private slots:
    void plainAvifDecodesAsLibheifDoes_data();
    void plainAvifDecodesAsLibheifDoes();
};

namespace {

// Colour everywhere, fine detail and saturated patches: a conversion's wrong weight, range or
// chroma position moves some of them.
QImage testPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Squares of 24 pixels step through the six colours: at (30, 50) the sum is 1 + 2 = 3,
            // yellow.
            const int patch = (x / 24 + y / 24) % 6;
            const QRgb patches[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                    qRgb(255, 255, 0), qRgb(20, 20, 20), qRgb(240, 240, 240)};
            // The upper half holds the patches, the lower half gradients. Blue wraps at 256 to
            // give fine detail: at (40, 100) it is 580 & 255 = 68.
            image.setPixel(x, y, y < size.height() / 2
                                     ? patches[patch]
                                     : qRgb(255 * x / size.width(), 255 * y / size.height(),
                                            (x * 7 + y * 3) & 255));
        }
    }
    return image;
}

// The picture as libheif converts it itself.
QImage libheifPicture(const QByteArray &bytes)
{
    heif_context *context = heif_context_alloc();
    heif_image_handle *handle = nullptr;
    heif_image *decoded = nullptr;
    QImage image;
    // The context reads straight from bytes, which must outlive it. The chain stops at the first
    // failure and leaves the later pointers null, which the releases below test for.
    if (heif_context_read_from_memory_without_copy(context, bytes.constData(), size_t(bytes.size()),
                                                   nullptr)
                .code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          nullptr)
                .code == heif_error_Ok) {
        int stride = 0;
        const uint8_t *plane =
            heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        // This QImage only wraps libheif's plane, with its stride because rows may be padded.
        // Converting to another format makes the copy that outlives the release of decoded.
        image = QImage(plane, heif_image_get_width(decoded, heif_channel_interleaved),
                       heif_image_get_height(decoded, heif_channel_interleaved), stride,
                       QImage::Format_RGB888)
                    .convertToFormat(QImage::Format_RGB32);
    }
    if (decoded)
        heif_image_release(decoded);
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(context);
    return image;
}

QImage decoded(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    HeifDecoder decoder(&buffer);
    // An unreadable header gives a null picture, which the test's size comparison then reports.
    return decoder.readHeader(16384) ? decoder.decode().convertToFormat(QImage::Format_RGB32)
                                     : QImage();
}

// The largest difference of a colour channel between @p a and @p b, and where it is.
int largestDifference(const QImage &a, const QImage &b, QPoint *at)
{
    // Walks the size of a, so b must be at least as large; the test compares both sizes first.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            // Strictly greater, so the first of several equal maxima in row order is kept, and the
            // position stays untouched when the pictures are identical.
            if (d > largest) {
                largest = d;
                *at = QPoint(x, y);
            }
        }
    }
    return largest;
}

} // namespace

void TstHeifDecoder::plainAvifDecodesAsLibheifDoes_data()
{
    QTest::addColumn<QByteArray>("chroma");
    QTest::addColumn<int>("matrix");
    QTest::addColumn<bool>("fullRange");
    QTest::addColumn<QSize>("size");
    QTest::newRow("4:2:0, BT.601, full") << QByteArray("420") << 6 << true << QSize(240, 160);
    QTest::newRow("4:2:0, BT.709, limited") << QByteArray("420") << 1 << false << QSize(240, 160);
    // Halved chroma planes round up to 121 × 81 here, so the last column and row have chroma
    // samples that cover less than a full 2 × 2 block.
    QTest::newRow("4:2:0, odd size") << QByteArray("420") << 6 << true << QSize(241, 161);
    QTest::newRow("4:2:2, BT.2020, limited") << QByteArray("422") << 9 << false << QSize(240, 160);
    QTest::newRow("4:4:4, BT.709, full") << QByteArray("444") << 1 << true << QSize(240, 160);
    // Matrix 0 stores green, blue and red directly in the planes, without any weights, which needs
    // full chroma resolution.
    QTest::newRow("4:4:4, GBR") << QByteArray("444") << 0 << true << QSize(240, 160);
    // The empty chroma reaches the encoder as a null pointer.
    QTest::newRow("encoder's own coding") << QByteArray() << -1 << true << QSize(240, 160);
}

void TstHeifDecoder::plainAvifDecodesAsLibheifDoes()
{
    QFETCH(QByteArray, chroma);
    QFETCH(int, matrix);
    QFETCH(bool, fullRange);
    QFETCH(QSize, size);
    PhoneBytes::PlaneCoding coding;
    // The pointer refers to the local chroma array, which lives until the test function ends and
    // so outlasts the encoding.
    coding.chroma = chroma.isEmpty() ? nullptr : chroma.constData();
    coding.matrix = matrix;
    coding.fullRange = fullRange;
    heif_init(nullptr);
    // Orientation 1 leaves the picture shown as coded, the case the decoder converts itself; a
    // turned picture would go to libheif and compare it with itself.
    const QByteArray bytes = PhoneBytes::heifBytes(testPicture(size), true, 1, 0, coding);
    if (bytes.isEmpty())
        QSKIP("libheif here has no AV1 encoder");
    const QImage expected = libheifPicture(bytes);
    const QImage shown = decoded(bytes);
    heif_deinit();
    // A failed decode is a null image of size 0 × 0 and stops here, before any pixel is read.
    QCOMPARE(expected.size(), size);
    QCOMPARE(shown.size(), size);
    QPoint at;
    const int difference = largestDifference(shown, expected, &at);
    // Rounding apart, the same conversion.
    QVERIFY2(difference <= 2, qPrintable(QStringLiteral("%1 grey levels apart at (%2, %3)")
                                             .arg(difference)
                                             .arg(at.x())
                                             .arg(at.y())));
}

// A core application is enough, since QImage, unlike QPixmap, needs no GUI application.
QTEST_GUILESS_MAIN(TstHeifDecoder)
#include "tst_heifdecoder.moc"
