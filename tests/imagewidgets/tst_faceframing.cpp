// Where the first crop goes for the faces found in a picture: the zoom step and the window's
// middle, for one face, a group that fits and one that does not, faces near the picture's
// edges, zooms out of range and zooms held where the window would turn blurry.

#include "faceframing.h"

#include <QtTest>

using Faces = QVector<QRectF>;

class TestFaceFraming : public QObject
{
    Q_OBJECT

private slots:
    void framesFaceAsHeadAndShoulders_data();
    void framesFaceAsHeadAndShoulders();
    void noFacesNoFraming();
};

void TestFaceFraming::framesFaceAsHeadAndShoulders_data()
{
    QTest::addColumn<Faces>("faces");
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<double>("fitted");
    QTest::addColumn<int>("maxSteps");
    QTest::addColumn<double>("sharpest");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QPointF>("centre");

    // A window that stays sharp at any zoom.
    const double kUnlimited = 1e9;
    const QSizeF big(2000, 2000);
    const QSizeF square(296, 296);
    // A 100-pixel face at 45 % of 296 pixels wants the scale 1.332: 24 steps above 0.148.
    const double zoomed = 0.148 + 24 * 0.05;
    QTest::newRow("one face, middle a tenth of the window above it")
        << Faces{{900, 900, 100, 100}} << big << square << 0.148 << 99 << kUnlimited << 24
        << QPointF(950, 950 + 29.6 / zoomed);
    QTest::newRow("zoom held to the last step")
        << Faces{{900, 900, 100, 100}} << big << square << 0.148 << 20 << kUnlimited << 20
        << QPointF(950, 950 + 29.6 / (0.148 + 20 * 0.05));
    QTest::newRow("face at the top edge: the window stays in the picture")
        << Faces{{900, 0, 100, 100}} << big << square << 0.148 << 99 << kUnlimited << 24
        << QPointF(950, 148 / zoomed);
    QTest::newRow("face at the right edge")
        << Faces{{1900, 900, 100, 100}} << big << square << 0.148 << 99 << kUnlimited << 24
        << QPointF(2000 - 148 / zoomed, 950 + 29.6 / zoomed);
    // 400 × 300 fitted at 296 / 300; the face wants less than that: the fit stays, and the
    // window, as tall as the picture, keeps to its middle row.
    QTest::newRow("face larger than the window at the fit")
        << Faces{{100, 50, 250, 250}} << QSizeF(400, 300) << square << 296.0 / 300 << 20
        << kUnlimited << 0 << QPointF(225, 150);
    // Both within 80 % of the widest: the pair, 890 wide, fills 90 % of the window at 0.2993,
    // 3 steps above the fit.
    QTest::newRow("two faces of similar width: their middle")
        << Faces{{500, 900, 100, 100}, {1300, 900, 90, 90}} << big << square << 0.148 << 99
        << kUnlimited << 3 << QPointF(945, 950 + 29.6 / (0.148 + 3 * 0.05));
    QTest::newRow("a small face beside a large one: the large one")
        << Faces{{1300, 900, 40, 40}, {500, 900, 100, 100}} << big << square << 0.148 << 99
        << kUnlimited << 24 << QPointF(550, 950 + 29.6 / zoomed);
    // 296 × 167: the face takes 45 % of the height, 75.15 pixels, at 0.7515: 12 steps.
    QTest::newRow("wide window: the face sized by its height")
        << Faces{{900, 900, 100, 100}} << big << QSizeF(296, 167) << 0.148 << 99 << kUnlimited << 12
        << QPointF(950, 950 + 16.7 / (0.148 + 12 * 0.05));

    // 296 window pixels hold 294 picture pixels up to 296 / 294: 17 steps, not the face's 24.
    QTest::newRow("zoom held where the window turns blurry")
        << Faces{{900, 900, 100, 100}} << big << square << 0.148 << 99 << 296.0 / 294 << 17
        << QPointF(950, 950 + 29.6 / (0.148 + 17 * 0.05));
    // Blurry already at the fit: the fit stays, the window as close to the face as it goes.
    QTest::newRow("blurry at the fit: no zoom")
        << Faces{{100, 50, 100, 100}} << QSizeF(400, 300) << square << 296.0 / 300 << 20 << 0.5 << 0
        << QPointF(150, 150);

    // Three faces in a row, 1110 pixels from the first's left to the last's right.
    const Faces row{{300, 400, 86, 86}, {812, 400, 90, 90}, {1324, 400, 86, 86}};
    // At the square window's fit, 296 / 1080, the row needs 0.24: only the widest, the middle
    // one, is framed, at 45 % of the window: 1.48, 24 steps.
    QTest::newRow("a row too wide for the window at the fit: the widest face alone")
        << row << QSizeF(1920, 1080) << square << 296.0 / 1080 << 99 << kUnlimited << 24
        << QPointF(857, 445 + 29.6 / (296.0 / 1080 + 24 * 0.05));
    // The 16:9 window, fitted at 167 / 1080, holds the whole row at 0.24: 2 steps.
    QTest::newRow("the same row in a 16:9 window: framed together")
        << row << QSizeF(1920, 1080) << QSizeF(296, 167) << 167.0 / 1080 << 99 << kUnlimited << 2
        << QPointF(855, 445 + 16.7 / (167.0 / 1080 + 2 * 0.05));
}

void TestFaceFraming::framesFaceAsHeadAndShoulders()
{
    QFETCH(Faces, faces);
    QFETCH(QSizeF, picture);
    QFETCH(QSizeF, window);
    QFETCH(double, fitted);
    QFETCH(int, maxSteps);
    QFETCH(double, sharpest);
    QFETCH(int, steps);
    QFETCH(QPointF, centre);

    const auto framing =
        FaceFraming::frame(faces, picture, window, fitted, 0.05, maxSteps, sharpest);
    QVERIFY(framing);
    QCOMPARE(framing->steps, steps);
    QVERIFY2(qAbs(framing->centre.x() - centre.x()) < 1e-6 &&
                 qAbs(framing->centre.y() - centre.y()) < 1e-6,
             qPrintable(QStringLiteral("centre (%1, %2), expected (%3, %4)")
                            .arg(framing->centre.x())
                            .arg(framing->centre.y())
                            .arg(centre.x())
                            .arg(centre.y())));
}

void TestFaceFraming::noFacesNoFraming()
{
    QVERIFY(!FaceFraming::frame({}, QSizeF(800, 600), QSizeF(296, 296), 0.5, 0.05, 20, 1e9));
    QVERIFY(
        !FaceFraming::frame({{10, 10, 50, 50}}, QSizeF(), QSizeF(296, 296), 0.5, 0.05, 20, 1e9));
}

QTEST_APPLESS_MAIN(TestFaceFraming)
#include "tst_faceframing.moc"
