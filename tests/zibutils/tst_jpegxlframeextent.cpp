/*
 * Checks that JpegXlFrameExtent finds where the first frame of a JPEG XL codestream ends, and
 * tells a cut file from a whole one. Pictures of noise are encoded through PhoneBytes, so the true
 * length is known from the encoder's own output. One test asks for the frame's end directly on
 * bare codestreams; the others go through isCut(), with the same bytes bare or put into container
 * boxes by hand and then shortened at chosen places. Where the end can't be known, the expected
 * answer is -1 and "not cut".
 */
#include "jpegxlframeextent.h"

#include <QBuffer>
#include <QColorSpace>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

#include "phonebytes.h"

namespace {

// The fixed seed gives the same pixels on every run, and noise compresses badly, which keeps the
// codestreams long. Without alpha the top byte is forced to 0xff, as Format_RGB32 expects.
QImage noise(const QSize &size, bool alpha)
{
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random.generate() | (alpha ? 0 : 0xff000000u);
    }
    return image;
}

// The big-endian size counts its own four bytes and the four of the type: the 4-byte signature
// payload makes a box of 12. The type must be four characters long, as nothing here pads or checks
// it.
QByteArray box(const char *type, const QByteArray &payload)
{
    QByteArray size(4, '\0');
    qToBigEndian<quint32>(quint32(8 + payload.size()), size.data());
    return size + type + payload;
}

// The index comes before the piece, and its top bit marks the last one: 0 is the first of several,
// 0x80000001 is piece 1 and the end.
QByteArray jxlpPayload(quint32 index, const QByteArray &piece)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(index, bytes.data());
    return bytes + piece;
}

enum class Wrapping { Bare, OneBox, TwoPieces, OneBoxThenExif };

// The codestream as a file: bare, or in a container as one box or in two pieces, with metadata
// after it where asked.
QByteArray wrapped(const QByteArray &codestream, Wrapping wrapping)
{
    if (wrapping == Wrapping::Bare)
        return codestream;
    // The length 12 is given because the brand data holds zero bytes, at which a plain C string
    // would end.
    const QByteArray start =
        box("JXL ", QByteArray::fromHex("0d0a870a")) + box("ftyp", QByteArray("jxl \0\0\0\0jxl ", 12));
    if (wrapping == Wrapping::TwoPieces) {
        const int half = codestream.size() / 2;
        return start + box("jxlp", jxlpPayload(0, codestream.left(half))) +
               box("jxlp", jxlpPayload(0x80000001u, codestream.mid(half)));
    }
    const QByteArray file = start + box("jxlc", codestream);
    return wrapping == Wrapping::OneBoxThenExif ? file + box("Exif", QByteArray(64, '\0')) : file;
}

bool isCut(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return JpegXlFrameExtent::isCut(&buffer);
}

} // namespace

Q_DECLARE_METATYPE(Wrapping)

class TstJpegXlFrameExtent : public QObject
{
    Q_OBJECT

private slots:
    void frameEndsWhereItsFileDoes_data();
    void frameEndsWhereItsFileDoes();
    void cutIsToldInEveryWrapping_data();
    void cutIsToldInEveryWrapping();
    void uncertainFormsAreLeftToTheDecoder();
};

void TstJpegXlFrameExtent::frameEndsWhereItsFileDoes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("profile"); // embedded, entropy coded ahead of the frame
    // One group, several groups, several groups of DC, lossy and lossless.
    QTest::newRow("lossy, 64 x 48") << QSize(64, 48) << false << false << 1 << false;
    QTest::newRow("lossy, 600 x 500") << QSize(600, 500) << false << false << 1 << false;
    QTest::newRow("lossy, 1000 x 700, turned") << QSize(1000, 700) << false << false << 6 << false;
    // By default a group is 256 pixels a side and a DC group eight times that, so 600 x 500 takes
    // 3 x 2 groups, and a width of 2100 passes 2048 into a second DC group.
    QTest::newRow("lossy, 2100 x 300, alpha") << QSize(2100, 300) << false << true << 1 << false;
    QTest::newRow("lossless, 64 x 48") << QSize(64, 48) << true << false << 1 << false;
    QTest::newRow("lossless, 700 x 1000, turned")
        << QSize(700, 1000) << true << false << 3 << false;
    QTest::newRow("lossless, 1100 x 260, alpha") << QSize(1100, 260) << true << true << 8 << false;
    QTest::newRow("lossless, 64 x 48, profile") << QSize(64, 48) << true << false << 1 << true;
    QTest::newRow("lossless, 700 x 1000, turned, profile")
        << QSize(700, 1000) << true << false << 3 << true;
    QTest::newRow("lossless, 1100 x 260, alpha, profile")
        << QSize(1100, 260) << true << true << 8 << true;
}

void TstJpegXlFrameExtent::frameEndsWhereItsFileDoes()
{
    QFETCH(QSize, size);
    QFETCH(bool, lossless);
    QFETCH(bool, alpha);
    QFETCH(int, orientation);
    QFETCH(bool, profile);
    QImage image = noise(size, alpha);
    if (profile)
        image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QByteArray codestream =
        PhoneBytes::jxlBytes(image, lossless, PhoneBytes::Orientation(orientation));
    QVERIFY(codestream.startsWith("\xff\x0a"));
    // A whole file's only frame is the rest of it.
    QCOMPARE(JpegXlFrameExtent::firstFrameEnd(codestream), qint64(codestream.size()));
    // Half the bytes must still give the full length: the end is worked out from what the front of
    // the codestream declares, not from how much data is there.
    QCOMPARE(JpegXlFrameExtent::firstFrameEnd(codestream.left(codestream.size() / 2)),
             qint64(codestream.size()));
}

void TstJpegXlFrameExtent::cutIsToldInEveryWrapping_data()
{
    QTest::addColumn<Wrapping>("wrapping");
    QTest::newRow("bare") << Wrapping::Bare;
    QTest::newRow("in one box") << Wrapping::OneBox;
    QTest::newRow("in two pieces") << Wrapping::TwoPieces;
    QTest::newRow("in one box, metadata after") << Wrapping::OneBoxThenExif;
}

void TstJpegXlFrameExtent::cutIsToldInEveryWrapping()
{
    QFETCH(Wrapping, wrapping);
    for (const bool lossless : {false, true}) {
        const QByteArray codestream =
            PhoneBytes::jxlBytes(noise(QSize(600, 500), false), lossless);
        const QByteArray file = wrapped(codestream, wrapping);
        QVERIFY(!isCut(file));
        // Boxes whole around a codestream that is not: its table of contents tells.
        QVERIFY(isCut(wrapped(codestream.left(codestream.size() - 1), wrapping)));
        // Metadata cut after a whole codestream leaves the picture whole.
        const int size = int(file.size());
        // The Exif box is 72 bytes, 8 of header and 64 of payload, so this is where the
        // codestream's own box ends.
        const int codestreamEnd = wrapping == Wrapping::OneBoxThenExif ? size - 72 : size;
        QCOMPARE(isCut(file.left(codestreamEnd)), false);
        // One byte short, about half, and little more than the headers. In two pieces, half the
        // file ends 16 bytes or so before the first piece does, so the second box is never
        // reached.
        for (const int kept : {codestreamEnd - 1, size / 2, 200})
            QVERIFY2(isCut(file.left(kept)), qPrintable(QString::number(kept)));
    }
}

void TstJpegXlFrameExtent::uncertainFormsAreLeftToTheDecoder()
{
    // A file cut inside its embedded profile: where the frame starts is not known.
    QImage wide = noise(QSize(600, 500), false);
    wide.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QByteArray codestream = PhoneBytes::jxlBytes(wide, true);
    // A failed encoding would leave nothing to cut, and the checks below would no longer be about
    // a profile.
    QVERIFY(!codestream.isEmpty());
    QCOMPARE(JpegXlFrameExtent::firstFrameEnd(codestream.left(64)), qint64(-1));
    QVERIFY(!isCut(codestream.left(64)));
}

QTEST_MAIN(TstJpegXlFrameExtent)
#include "tst_jpegxlframeextent.moc"
