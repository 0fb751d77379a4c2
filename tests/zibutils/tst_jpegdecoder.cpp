#include "jpegdecoder.h"

#include <zibutils.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "libjpegbytes.h"
#include "picturebytes.h"
#include "pixelhelpers.h"
#include "processstatus.h"
#include "testpictures.h"

namespace {

// Every row and column differs, so a pixel put in the wrong place shows, and the blocks' edges
// give the DCT something to do.
QImage testPicture(const QSize &size, bool grey)
{
    const QImage image = TestPictures::regionsPicture(size);
    return grey ? image.convertToFormat(QImage::Format_Grayscale8) : image;
}

QByteArray written(const QImage &image, bool progressive = false)
{
    const QByteArray bytes = PictureBytes::written(image, "jpeg",
                                                   QImageIOHandler::TransformationNone, progressive);
    if (bytes.isEmpty())
        qFatal("cannot write the test JPEG");
    return bytes;
}

// A CMYK JPEG, left half cyan and right half black; Qt's writer makes none.
QByteArray cmykJpeg(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < size.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(image.scanLine(y)), size.width() / 2, qRgb(0, 255, 255));
    return LibjpegBytes::cmyk(image);
}

// The offset of the frame header's precision byte (SOF0 or SOF2), -1 without one.
int frameHeader(const QByteArray &jpeg)
{
    for (int at = 2; at + 4 <= jpeg.size();) {
        const uchar marker = uchar(jpeg.at(at + 1));
        if (marker == 0xC0 || marker == 0xC2)
            return at + 4;
        at += 2 + ((quint8(jpeg.at(at + 2)) << 8) | quint8(jpeg.at(at + 3)));
    }
    return -1;
}

QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    const int at = frameHeader(jpeg);
    jpeg[at + 1] = char(height >> 8);
    jpeg[at + 2] = char(height & 0xFF);
    jpeg[at + 3] = char(width >> 8);
    jpeg[at + 4] = char(width & 0xFF);
    return jpeg;
}

// How a multi-scan test file is split into scans.
enum class Scans {
    Progressive,     // libjpeg's usual progression, every coefficient complete at the end
    CoarseAc,        // AC coefficients without their last bit: the decoder smooths the blocks
    OnePerComponent, // sequential, but each component in a scan of its own
};

// @p image written by libjpeg in several scans, its luma sampled @p lumaH x @p lumaV times the
// chroma (0 x 0: grey); Qt's writer makes neither the unusual scripts nor the samplings.
QByteArray multiScanJpeg(const QImage &image, int lumaH, int lumaV, Scans scans)
{
    const bool grey = lumaH == 0;
    const QImage pixels =
        image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    const int components = grey ? 1 : 3;
    std::vector<jpeg_scan_info> script;
    const auto scan = [&](std::initializer_list<int> indices, int ss, int se, int al) {
        jpeg_scan_info one{};
        for (const int index : indices)
            one.component_index[one.comps_in_scan++] = index;
        one.Ss = ss;
        one.Se = se;
        one.Al = al;
        script.push_back(one);
    };
    const auto configure = [&](jpeg_compress_struct &info) {
        jpeg_set_quality(&info, 90, TRUE);
        if (!grey) {
            info.comp_info[0].h_samp_factor = lumaH;
            info.comp_info[0].v_samp_factor = lumaV;
        }
        switch (scans) {
        case Scans::Progressive:
            jpeg_simple_progression(&info);
            return;
        case Scans::CoarseAc:
            grey ? scan({0}, 0, 0, 0) : scan({0, 1, 2}, 0, 0, 0);
            for (int c = 0; c < components; ++c)
                scan({c}, 1, 63, 1);
            break;
        case Scans::OnePerComponent:
            for (int c = 0; c < components; ++c)
                scan({c}, 0, 63, 0);
            break;
        }
        info.scan_info = script.data();
        info.num_scans = int(script.size());
    };
    return LibjpegBytes::written(pixels.size(), grey ? 1 : 4, grey ? JCS_GRAYSCALE : JCS_EXT_BGRX,
                          configure,
                          [&](int y) { return const_cast<JSAMPROW>(pixels.constScanLine(y)); });
}

// The offset of the second scan header's spectral start (Ss), -1 without one.
int secondScanStart(const QByteArray &jpeg)
{
    const int first = jpeg.indexOf("\xFF\xDA");
    const int second = first < 0 ? -1 : jpeg.indexOf("\xFF\xDA", first + 2);
    if (second < 0)
        return -1;
    return second + 5 + 2 * quint8(jpeg.at(second + 4));
}

// What the process writes to its standard error while it lives.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    QByteArray finish()
    {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

QSize turned(const QSize &size, QImageIOHandler::Transformations transformation)
{
    return transformation & QImageIOHandler::TransformationRotate90 ? size.transposed() : size;
}

// Decodes the JPEG at @p path, stored at @p size, at @p eighths / 8 of it and turned upright,
// and compares the picture with the one Qt's reader gives; @p multipleScans and @p format are
// what the decoder must tell of the file.
void compareWithQt(const QString &path, const QSize &size, int eighths, bool multipleScans,
                   QImage::Format format)
{
    QImageReader qt(path);
    const QImageIOHandler::Transformations transformation = qt.transformation();
    const QSize scaled((size.width() * eighths + 7) / 8, (size.height() * eighths + 7) / 8);
    qt.setScaledSize(scaled);
    qt.setAutoTransform(true);
    const QImage expected = qt.read();
    QCOMPARE(expected.size(), turned(scaled, transformation));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    JpegDecoder decoder(&file);
    QVERIFY(decoder.readHeader());
    QCOMPARE(decoder.size(), size);
    QCOMPARE(decoder.format(), format);
    QCOMPARE(decoder.hasMultipleScans(), multipleScans);
    QCOMPARE(decoder.scaledSize(eighths), scaled);
    QImage image(turned(scaled, transformation), decoder.format());
    QVERIFY(decoder.decode(eighths, transformation, &image));
    QCOMPARE(image, expected);
}

} // namespace

Q_DECLARE_METATYPE(Scans)

class TstJpegDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decodesAsQtReads_data();
    void decodesAsQtReads();
    void exactReductionLeavesTheOddColumnAndRowOut_data();
    void exactReductionLeavesTheOddColumnAndRowOut();
    void multiScanDecodesAsQtReads_data();
    void multiScanDecodesAsQtReads();
    void multiScanDecodesLeaveNothingMapped_data();
    void multiScanDecodesLeaveNothingMapped();
    void multiScanRowsGoBackAsThePictureFills();
    void coefficientsBeyondTheLimitAreRefusedUntaken();
    void brokenDataIsRefusedQuietly_data();
    void brokenDataIsRefusedQuietly();
    void profileBecomesTheColourSpace();
    void smallestHonestFilesAtTheLimitOpen_data();
    void smallestHonestFilesAtTheLimitOpen();
    void cmykIsLeftToQtsReader();
    void concurrentDecodesAllComeOutRight();

private:
    QString saved(const QString &name, const QByteArray &bytes)
    {
        return PictureBytes::savedBytes(m_dir, name, bytes);
    }

    QTemporaryDir m_dir;
};

void TstJpegDecoder::decodesAsQtReads_data()
{
    QTest::addColumn<bool>("grey");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("orientation"); // EXIF
    QTest::addColumn<int>("eighths");
    QTest::addColumn<QSize>("size");
    // 304 x 176 is whole blocks at every reduction, where Qt's reader takes libjpeg's size as it
    // comes; 300 x 170 has partial blocks at the edges.
    for (const bool grey : {false, true}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            for (const int eighths : {8, 2})
                QTest::addRow("%s, orientation %d, %d/8", grey ? "grey" : "colour", orientation,
                              eighths)
                    << grey << false << orientation << eighths << QSize(304, 176);
        }
    }
    for (const int eighths : {4, 1})
        QTest::addRow("colour, orientation 6, %d/8", eighths)
            << false << false << 6 << eighths << QSize(304, 176);
    for (const int orientation : {1, 6, 3}) {
        QTest::addRow("partial blocks, orientation %d", orientation)
            << false << false << orientation << 8 << QSize(300, 170);
        QTest::addRow("progressive, orientation %d", orientation)
            << false << true << orientation << 8 << QSize(300, 170);
    }
}

void TstJpegDecoder::decodesAsQtReads()
{
    QFETCH(bool, grey);
    QFETCH(bool, progressive);
    QFETCH(int, orientation);
    QFETCH(int, eighths);
    QFETCH(QSize, size);
    const QString path =
        saved(QStringLiteral("picture.jpg"),
              PictureBytes::withExifOrientation(written(testPicture(size, grey), progressive),
                                                quint16(orientation)));
    compareWithQt(path, size, eighths, progressive,
                  grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
}

void TstJpegDecoder::exactReductionLeavesTheOddColumnAndRowOut_data()
{
    QTest::addColumn<int>("orientation");
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("orientation %d", orientation) << orientation;
}

void TstJpegDecoder::exactReductionLeavesTheOddColumnAndRowOut()
{
    QFETCH(int, orientation);
    // Halved, 301 x 171 comes out of libjpeg as 151 x 86; the exact half is 150 x 85.
    const QByteArray bytes = PictureBytes::withExifOrientation(
        written(testPicture(QSize(301, 171), false)), quint16(orientation));
    QBuffer whole;
    whole.setData(bytes);
    whole.open(QIODevice::ReadOnly);
    JpegDecoder upright(&whole);
    QVERIFY(upright.readHeader());
    QCOMPARE(upright.scaledSize(4), QSize(151, 86));
    QImage full(151, 86, QImage::Format_RGB32);
    QVERIFY(upright.decode(4, QImageIOHandler::TransformationNone, &full));

    const QString path = saved(QStringLiteral("odd.jpg"), bytes);
    const QImageIOHandler::Transformations transformation = QImageReader(path).transformation();
    QImage expected = full.copy(0, 0, 150, 85)
                          .mirrored(transformation & QImageIOHandler::TransformationMirror,
                                    transformation & QImageIOHandler::TransformationFlip);
    if (transformation & QImageIOHandler::TransformationRotate90)
        expected = expected.transformed(QTransform().rotate(90));

    QBuffer again;
    again.setData(bytes);
    again.open(QIODevice::ReadOnly);
    JpegDecoder decoder(&again);
    QVERIFY(decoder.readHeader());
    QImage image(turned(QSize(150, 85), transformation), QImage::Format_RGB32);
    QVERIFY(decoder.decode(4, transformation, &image));
    QCOMPARE(image, expected);
}

void TstJpegDecoder::multiScanDecodesAsQtReads_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("lumaH"); // 0: grey
    QTest::addColumn<int>("lumaV");
    QTest::addColumn<Scans>("scans");
    QTest::addColumn<int>("orientation"); // EXIF
    QTest::addColumn<int>("eighths");
    // Big enough that the output pass gives rows back long before its end; partial blocks and
    // MCUs at the right and bottom edges.
    const QSize size(643, 477);
    const struct
    {
        const char *name;
        int h;
        int v;
    } samplings[] = {
        {"4:4:4", 1, 1}, {"4:2:2", 2, 1}, {"4:2:0", 2, 2}, {"4:4:0", 1, 2}, {"grey", 0, 0}};
    for (const auto &sampling : samplings) {
        QTest::addRow("progressive %s", sampling.name)
            << size << sampling.h << sampling.v << Scans::Progressive << 1 << 8;
        QTest::addRow("coarse AC, smoothed, %s", sampling.name)
            << size << sampling.h << sampling.v << Scans::CoarseAc << 1 << 8;
    }
    QTest::newRow("a scan per component 4:2:0")
        << size << 2 << 2 << Scans::OnePerComponent << 1 << 8;
    QTest::newRow("progressive 4:2:0, orientation 6")
        << size << 2 << 2 << Scans::Progressive << 6 << 8;
    // Reduced, in whole blocks at every reduction, where Qt's reader takes libjpeg's size as it
    // comes.
    const QSize wholeBlocks(640, 480);
    QTest::newRow("coarse AC 4:2:0, orientation 6, 2/8")
        << wholeBlocks << 2 << 2 << Scans::CoarseAc << 6 << 2;
    QTest::newRow("coarse AC 4:4:4, 1/8") << wholeBlocks << 1 << 1 << Scans::CoarseAc << 1 << 1;
    // Coefficient arrays of several megabytes, which come in huge pages.
    QTest::newRow("large progressive 4:4:4")
        << QSize(2048, 1536) << 1 << 1 << Scans::Progressive << 1 << 8;
    QTest::newRow("large coarse AC 4:2:0")
        << QSize(2048, 1536) << 2 << 2 << Scans::CoarseAc << 1 << 8;
}

void TstJpegDecoder::multiScanDecodesAsQtReads()
{
    QFETCH(QSize, size);
    QFETCH(int, lumaH);
    QFETCH(int, lumaV);
    QFETCH(Scans, scans);
    QFETCH(int, orientation);
    QFETCH(int, eighths);
    const QString path = saved(
        QStringLiteral("scans.jpg"),
        PictureBytes::withExifOrientation(
            multiScanJpeg(testPicture(size, false), lumaH, lumaV, scans), quint16(orientation)));
    compareWithQt(path, size, eighths, true,
                  lumaH == 0 ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
}

void TstJpegDecoder::multiScanDecodesLeaveNothingMapped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("widthLess"); // the picture given narrower than the file's
    QTest::addColumn<bool>("decoded");
    // 4:4:4 at 1024 x 1024: 6 MiB of coefficients a decode.
    const QByteArray jpeg =
        multiScanJpeg(testPicture(QSize(1024, 1024), false), 1, 1, Scans::Progressive);
    QTest::newRow("decoded whole") << jpeg << 0 << true;
    QTest::newRow("cut short") << jpeg.left(jpeg.size() * 2 / 3) << 0 << false;
    // libjpeg's error exit in the middle of the scans.
    QByteArray broken = jpeg;
    const int start = secondScanStart(jpeg);
    QVERIFY(start > 0);
    broken[start] = char(70);
    QTest::newRow("a later scan's header broken") << broken << 0 << false;
    QTest::newRow("picture of the wrong size") << jpeg << 2 << false;
}

void TstJpegDecoder::multiScanDecodesLeaveNothingMapped()
{
#ifdef AVATARKIT_SANITIZED
    QSKIP("the sanitizers keep freed memory and map their own; the counts measure them");
#endif
    QFETCH(QByteArray, bytes);
    QFETCH(int, widthLess);
    QFETCH(bool, decoded);
    // One picture for all decodes: the heap's own growth would blur what is measured.
    QImage image(QSize(1024 - widthLess, 1024), QImage::Format_RGB32);
    const auto decodeOnce = [&] {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        JpegDecoder decoder(&buffer);
        return decoder.readHeader() &&
               decoder.decode(8, QImageIOHandler::TransformationNone, &image);
    };
    QCOMPARE(decodeOnce(), decoded);
    const qint64 mappedBefore = ProcessStatus::bytes("VmSize");
    const qint64 residentBefore = ProcessStatus::bytes("VmRSS");
    QVERIFY(mappedBefore > 0 && residentBefore > 0);
    constexpr int kDecodes = 8;
    for (int i = 0; i < kDecodes; ++i)
        QCOMPARE(decodeOnce(), decoded);
    // What one decode's coefficients take; left behind, eight would show many times over.
    constexpr qint64 kOneDecode = 6 * 1024 * 1024;
    QVERIFY2(ProcessStatus::bytes("VmSize") - mappedBefore < kOneDecode,
             qPrintable(QString::number(ProcessStatus::bytes("VmSize") - mappedBefore)));
    QVERIFY2(ProcessStatus::bytes("VmRSS") - residentBefore < kOneDecode,
             qPrintable(QString::number(ProcessStatus::bytes("VmRSS") - residentBefore)));
}

void TstJpegDecoder::multiScanRowsGoBackAsThePictureFills()
{
#if !AVATARKIT_OWN_BLOCK_ARRAYS
    QSKIP("this build leaves the coefficients to libjpeg, which keeps them to the end");
#endif
    // 4:4:4 at 2048 x 2048: 24 MiB of coefficients, a 16 MiB picture.
    const QSize size(2048, 2048);
    QByteArray bytes = multiScanJpeg(testPicture(size, false), 1, 1, Scans::Progressive);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    JpegDecoder decoder(&buffer);
    QVERIFY(decoder.readHeader());
    // Fresh pages that the decode is the first to touch.
    QImage image(size, QImage::Format_RGB32);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        QSKIP("the peak of resident memory cannot be reset here");
    clear.close();
    const qint64 residentBefore = ProcessStatus::bytes("VmRSS");
    QVERIFY(residentBefore > 0);
    QVERIFY(decoder.decode(8, QImageIOHandler::TransformationNone, &image));
    // Both whole at once would be 40 MiB; with the rows behind the output pass given back, the
    // peak stays near the coefficients alone.
    const qint64 peak = ProcessStatus::bytes("VmHWM") - residentBefore;
    constexpr qint64 kMiB = 1024 * 1024;
    QVERIFY2(peak < 32 * kMiB, qPrintable(QString::number(double(peak) / kMiB)));
    QVERIFY2(peak > 20 * kMiB, qPrintable(QString::number(double(peak) / kMiB))); // the measure saw the coefficients
}

void TstJpegDecoder::coefficientsBeyondTheLimitAreRefusedUntaken()
{
#ifdef AVATARKIT_SANITIZED
    QSKIP("the sanitizers keep freed memory and map their own; the counts measure them");
#endif
    // A few hundred bytes claiming 30000 x 30000 pixels in progressive 4:4:4: 5.4 GB of
    // coefficients, far beyond what the decoder allows itself.
    const QByteArray bytes = withFrameSize(
        multiScanJpeg(testPicture(QSize(64, 48), false), 1, 1, Scans::Progressive), 30000, 30000);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    JpegDecoder decoder(&buffer);
    QVERIFY(decoder.readHeader());
    QCOMPARE(decoder.scaledSize(1), QSize(3750, 3750));
    QImage image(3750, 3750, QImage::Format_RGB32);
    const qint64 peakBefore = ProcessStatus::bytes("VmPeak");
    QVERIFY(peakBefore > 0);
    QVERIFY(!decoder.decode(1, QImageIOHandler::TransformationNone, &image));
    // Refused before anything was mapped for the coefficients, not after a long decode.
    QVERIFY2(ProcessStatus::bytes("VmPeak") - peakBefore < 1024LL * 1024 * 1024,
             qPrintable(QString::number(ProcessStatus::bytes("VmPeak") - peakBefore)));
}

void TstJpegDecoder::brokenDataIsRefusedQuietly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("headerRead");
    QTest::addColumn<bool>("decoded");
    const QByteArray jpeg = written(testPicture(QSize(64, 48), false));
    const int frame = frameHeader(jpeg);
    QVERIFY(frame > 0);

    QTest::newRow("nothing") << QByteArray() << false << false;
    QTest::newRow("text") << QByteArray("not a picture at all") << false << false;
    QTest::newRow("cut in the tables") << jpeg.left(frame + 20) << false << false;
    QTest::newRow("cut in the scan") << jpeg.left(jpeg.size() * 2 / 3) << true << false;
    QTest::newRow("cut in the scan, end marker put back")
        << jpeg.left(jpeg.size() * 2 / 3) + "\xFF\xD9" << true << false;
    QTest::newRow("no end marker") << jpeg.chopped(2) << true << false;
    QTest::newRow("header claims 10 times the size")
        << withFrameSize(jpeg, 640, 480) << true << false;
    QTest::newRow("zero width") << withFrameSize(jpeg, 0, 48) << false << false;
    QByteArray twelveBit = jpeg;
    twelveBit[frame] = 12;
    QTest::newRow("12-bit samples") << twelveBit << false << false;
    // Damaged entropy-coded data is libjpeg's to mend, as every viewer shows it: a picture comes
    // out.
    QByteArray damaged = jpeg;
    const int scan = jpeg.indexOf("\xFF\xDA");
    QVERIFY(scan > 0 && jpeg.size() - scan > 200);
    for (int at = scan + 100; at < scan + 140; ++at)
        damaged[at] = char((0x5A ^ at) & 0x7F); // no marker among them
    QTest::newRow("damaged scan") << damaged << true << true;
}

void TstJpegDecoder::brokenDataIsRefusedQuietly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, headerRead);
    QFETCH(bool, decoded);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    StandardErrorCapture capture;
    bool header = false;
    bool done = false;
    {
        JpegDecoder decoder(&buffer);
        header = decoder.readHeader();
        if (header) {
            QImage image(decoder.size(), QImage::Format_RGB32);
            done = decoder.decode(8, QImageIOHandler::TransformationNone, &image);
        }
    }
    const QByteArray printed = capture.finish();
    QCOMPARE(header, headerRead);
    QCOMPARE(done, decoded);
    QCOMPARE(printed, QByteArray());
}

void TstJpegDecoder::profileBecomesTheColourSpace()
{
    QImage picture = testPicture(QSize(64, 48), false);
    picture.setColorSpace(QColorSpace::DisplayP3);
    const QString path = saved(QStringLiteral("p3.jpg"), written(picture));
    const QImage qt = QImageReader(path).read();
    QCOMPARE(qt.colorSpace(), QColorSpace(QColorSpace::DisplayP3));

    const QImage loaded = ZibUtils::readPicture(path);
    QCOMPARE(loaded.colorSpace(), qt.colorSpace());
    QCOMPARE(loaded, qt);
}

void TstJpegDecoder::smallestHonestFilesAtTheLimitOpen_data()
{
    QTest::addColumn<int>("components");
    QTest::addColumn<bool>("restarts"); // a restart marker after every row of blocks
    QTest::newRow("grey") << 1 << false;
    QTest::newRow("grey, restarting every row") << 1 << true;
    QTest::newRow("colour, chroma halved both ways") << 3 << false;
}

void TstJpegDecoder::smallestHonestFilesAtTheLimitOpen()
{
    // One colour over 10000 x 10000 pixels, the most the loader opens unreduced, in progressive
    // scans with tables fitted to it: its first scan codes each block in a single bit, as little
    // as any honest file can. The loader's check of coded data against the blocks declared must
    // let it through.
    QFETCH(int, components);
    QFETCH(bool, restarts);
    constexpr int kSide = 10000;
    const QColor colour = components == 1 ? QColor(90, 90, 90) : QColor(40, 150, 210);
    std::vector<JSAMPLE> row(size_t(kSide) * size_t(components));
    for (int x = 0; x < kSide; ++x) {
        if (components == 1) {
            row[size_t(x)] = JSAMPLE(colour.red());
        } else {
            row[size_t(x) * 3 + 0] = JSAMPLE(colour.red());
            row[size_t(x) * 3 + 1] = JSAMPLE(colour.green());
            row[size_t(x) * 3 + 2] = JSAMPLE(colour.blue());
        }
    }
    // All DC coefficients in one scan, each AC band of a component in one more: with one DC
    // value only, its code is a single bit, and the AC scans code every block as one run of
    // empty ones.
    std::vector<jpeg_scan_info> script;
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c)
        dc.component_index[c] = c;
    script.push_back(dc);
    for (int c = 0; c < components; ++c) {
        jpeg_scan_info ac{};
        ac.comps_in_scan = 1;
        ac.component_index[0] = c;
        ac.Ss = 1;
        ac.Se = 63;
        script.push_back(ac);
    }
    const QByteArray bytes = LibjpegBytes::written(
        QSize(kSide, kSide), components, components == 1 ? JCS_GRAYSCALE : JCS_RGB,
        [&](jpeg_compress_struct &info) {
            info.optimize_coding = TRUE;
            info.scan_info = script.data();
            info.num_scans = int(script.size());
            info.restart_in_rows = restarts ? 1 : 0;
        },
        [&](int) { return row.data(); });
    QCOMPARE(bytes.contains("\xFF\xD0"), restarts);
    // A bit a block and little else: the luma's blocks and, for colour, a quarter as many in
    // each chroma component.
    const qint64 lumaBlocks = qint64(kSide / 8) * (kSide / 8);
    const qint64 leastBytes = (components == 1 ? lumaBlocks : lumaBlocks * 3 / 2) / 8;
    QVERIFY2(bytes.size() < leastBytes * (restarts ? 11 : 21) / (restarts ? 5 : 20),
             qPrintable(QString::number(bytes.size())));
    const QString path = saved(QStringLiteral("flat.jpg"), bytes);
    const QImage loaded = ZibUtils::readPicture(path);
    QCOMPARE(loaded.size(), QSize(kSide, kSide));
    for (const QPoint at : {QPoint(0, 0), QPoint(kSide / 2, kSide / 3), QPoint(kSide - 1, kSide - 1)})
        QVERIFY2(PixelHelpers::near(loaded.pixelColor(at), colour, 3),
                 qPrintable(loaded.pixelColor(at).name()));
}

void TstJpegDecoder::cmykIsLeftToQtsReader()
{
    const QByteArray bytes = PictureBytes::withExifOrientation(cmykJpeg(QSize(64, 32)), 6);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    JpegDecoder decoder(&buffer);
    QVERIFY(decoder.readHeader());
    QCOMPARE(decoder.format(), QImage::Format_Invalid);

    // The loader still gives the picture, turned upright: cyan on top, black below.
    const QString path = saved(QStringLiteral("cmyk.jpg"), bytes);
    QImageReader qt(path);
    qt.setAutoTransform(true);
    const QImage expected = qt.read();
    QCOMPARE(expected.size(), QSize(32, 64));
    QVERIFY2(PixelHelpers::near(expected.pixelColor(16, 8), Qt::cyan),
             qPrintable(expected.pixelColor(16, 8).name()));
    QVERIFY2(PixelHelpers::near(expected.pixelColor(16, 56), Qt::black),
             qPrintable(expected.pixelColor(16, 56).name()));
    QCOMPARE(ZibUtils::readPicture(path), expected);
}

void TstJpegDecoder::concurrentDecodesAllComeOutRight()
{
    // More decodes at once than the turning threads, so that some turn their own bands.
    const int decodes = 2 * QThread::idealThreadCount() + 4;
    const QString path =
        saved(QStringLiteral("portrait.jpg"),
              PictureBytes::withExifOrientation(written(testPicture(QSize(640, 480), false)), 8));
    QImageReader qt(path);
    qt.setAutoTransform(true);
    const QImage expected = qt.read();
    QCOMPARE(expected.size(), QSize(480, 640));

    QThreadPool callers;
    callers.setMaxThreadCount(decodes);
    QSemaphore ready;
    QSemaphore go;
    std::vector<QImage> results(static_cast<size_t>(decodes));
    for (QImage &result : results) {
        callers.start([&] {
            ready.release();
            go.acquire();
            result = ZibUtils::readPicture(path);
        });
    }
    ready.acquire(decodes);
    go.release(decodes);
    QVERIFY(callers.waitForDone(60000));
    for (const QImage &result : results)
        QCOMPARE(result, expected);
}

QTEST_MAIN(TstJpegDecoder)

#include "tst_jpegdecoder.moc"
