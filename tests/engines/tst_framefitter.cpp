// The frame a camera hands on, cut from a picture that wraps the streaming thread's buffer: the
// buffer is reused for the next picture as soon as the frame is made.
#include <framefitter.h>

#include <QtTest>

#include <vector>

class TestFrameFitter : public QObject
{
    Q_OBJECT

private slots:
    void frameOutlivesTheWrappedBuffer_data();
    void frameOutlivesTheWrappedBuffer();
};

void TestFrameFitter::frameOutlivesTheWrappedBuffer_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<QRgb>("topLeft");
    // The buffer is 64 x 48, its left half red and its right half blue.
    QTest::newRow("at the picture's own size") << QSize(64, 48) << false << qRgb(255, 0, 0);
    QTest::newRow("own size, mirrored") << QSize(64, 48) << true << qRgb(0, 0, 255);
    QTest::newRow("scaled down") << QSize(32, 24) << false << qRgb(255, 0, 0);
    // The middle 48 x 48 scaled to 24 x 24.
    QTest::newRow("cropped to a square") << QSize(24, 24) << false << qRgb(255, 0, 0);
}

void TestFrameFitter::frameOutlivesTheWrappedBuffer()
{
    QFETCH(QSize, size);
    QFETCH(bool, mirrored);
    QFETCH(QRgb, topLeft);
    const int width = 64;
    const int height = 48;
    // A stride wider than a row, as a video buffer may have.
    const int stride = width * 4 + 16;
    std::vector<uchar> buffer(size_t(stride * height));
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(buffer.data() + y * stride);
        for (int x = 0; x < width; ++x)
            row[x] = x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
    }
    const QImage picture(buffer.data(), width, height, stride, QImage::Format_RGB32);

    const QImage frame = FrameFitter::fit(picture, size, mirrored);
    QCOMPARE(frame.size(), size);
    QCOMPARE(frame.pixel(0, 0), topLeft);
    const QImage before = frame.copy();

    // The next picture arrives in the same memory.
    std::fill(buffer.begin(), buffer.end(), uchar(0x5A));
    QCOMPARE(frame.pixel(0, 0), topLeft);
    QCOMPARE(frame, before);
}

QTEST_GUILESS_MAIN(TestFrameFitter)
#include "tst_framefitter.moc"
