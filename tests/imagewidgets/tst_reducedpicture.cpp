// The reduced first decode of a large JPEG: which reduction a crop window allows, that the
// picture comes upright and equal to the full decode scaled down, and which files it leaves to
// the full decode.

#include "reducedpicture.h"

#include "picturebytes.h"
#include "testpictures.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using TestPictures::smoothPicture;

QByteArray jpeg(const QSize &size, bool progressive = false)
{
    return PictureBytes::written(smoothPicture(size), "jpeg", QImageIOHandler::TransformationNone,
                                 progressive);
}

} // namespace

class TestReducedPicture : public QObject
{
    Q_OBJECT

private slots:
    void divisorFor_data();
    void divisorFor();
    void readsUprightAtTheDivisor_data();
    void readsUprightAtTheDivisor();
    void leavesOthersToTheFullDecode_data();
    void leavesOthersToTheFullDecode();

private:
    QTemporaryDir m_dir;
};

void TestReducedPicture::divisorFor_data()
{
    QTest::addColumn<QSize>("upright");
    QTest::addColumn<QSize>("need");
    QTest::addColumn<int>("divisor");
    // The avatar maker's 296 × 296 window: the shorter side decides.
    QTest::newRow("48 MP") << QSize(8000, 6000) << QSize(296, 296) << 8;
    QTest::newRow("12 MP") << QSize(4000, 3000) << QSize(296, 296) << 8;
    QTest::newRow("3 MP") << QSize(2000, 1500) << QSize(296, 296) << 4;
    QTest::newRow("3 MP portrait") << QSize(1500, 2000) << QSize(296, 296) << 4;
    QTest::newRow("a half just covers") << QSize(592, 800) << QSize(296, 296) << 2;
    QTest::newRow("a half falls a pixel short") << QSize(590, 800) << QSize(296, 296) << 1;
    QTest::newRow("on a screen of ratio 2") << QSize(4000, 3000) << QSize(592, 592) << 4;
    // The 16:9 cover's window, held to its finished 320 × 180.
    QTest::newRow("16:9 cover") << QSize(1920, 1080) << QSize(320, 180) << 4;
    QTest::newRow("a panorama") << QSize(12000, 1000) << QSize(296, 296) << 2;
    QTest::newRow("no picture") << QSize() << QSize(296, 296) << 1;
}

void TestReducedPicture::divisorFor()
{
    QFETCH(QSize, upright);
    QFETCH(QSize, need);
    QFETCH(int, divisor);
    QCOMPARE(ReducedPicture::divisorFor(upright, need), divisor);
}

void TestReducedPicture::readsUprightAtTheDivisor_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("expected");
    const QByteArray landscape = jpeg(QSize(2400, 1600));
    QTest::newRow("baseline") << landscape << QSize(600, 400);
    // Turned upright, the 1600 pixels are across: an eighth would leave 200 of them.
    QTest::newRow("turned by its EXIF")
        << PictureBytes::withExifOrientation(landscape, 6) << QSize(400, 600);
    QTest::newRow("a side the divisor does not divide") << jpeg(QSize(2403, 1605)) << QSize(600, 401);
}

void TestReducedPicture::readsUprightAtTheDivisor()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, expected);
    const QString path = PictureBytes::savedBytes(m_dir, QStringLiteral("photo.jpg"), bytes);
    const QImage reduced = ReducedPicture::read(path, QSize(296, 296));
    QCOMPARE(reduced.size(), expected);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage full = reader.read().scaled(expected, Qt::IgnoreAspectRatio,
                                             Qt::SmoothTransformation);
    QVERIFY2(TestPictures::maxDifference(reduced, full) <= 3,
             qPrintable(QString::number(TestPictures::maxDifference(reduced, full))));
}

void TestReducedPicture::leavesOthersToTheFullDecode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray photo = jpeg(QSize(800, 600));
    QTest::newRow("a PNG named as a JPEG")
        << "png.jpg" << PictureBytes::encoded(smoothPicture(QSize(2400, 1600)), "png");
    QTest::newRow("nothing to gain") << "small.jpg" << jpeg(QSize(500, 400));
    // Its reduced decode would hold all its coefficients beside the full load's picture.
    QTest::newRow("progressive") << "progressive.jpg" << jpeg(QSize(2400, 1600), true);
    QTest::newRow("more pixels than its data holds")
        << "inflated.jpg" << PictureBytes::inflatedJpeg(photo, QSize(8000, 6000), 0);
    // Padded to as many bytes as that many pixels would need: only the pixel limit refuses.
    QTest::newRow("over the pixel limit")
        << "huge.jpg" << PictureBytes::inflatedJpeg(photo, QSize(12000, 9000), 500000);
    QTest::newRow("over the side limit")
        << "wide.jpg" << PictureBytes::inflatedJpeg(photo, QSize(40000, 500), 100000);
    QTest::newRow("cut before its frame") << "cut.jpg" << jpeg(QSize(2400, 1600)).left(100);
    QTest::newRow("empty") << "empty.jpg" << QByteArray();
    QTest::newRow("missing") << QString() << QByteArray();
}

void TestReducedPicture::leavesOthersToTheFullDecode()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = name.isEmpty() ? m_dir.filePath(QStringLiteral("none.jpg"))
                                        : PictureBytes::savedBytes(m_dir, name, bytes);
    QVERIFY(ReducedPicture::read(path, QSize(296, 296)).isNull());
}

QTEST_MAIN(TestReducedPicture)
#include "tst_reducedpicture.moc"
