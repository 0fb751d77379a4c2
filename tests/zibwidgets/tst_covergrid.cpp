// The cover library's grid on its own: how many columns a width holds and where each cell goes,
// and when a cell counts its picture as shown.

#include "covergrid.h"
#include "coverthumbnail.h"
#include "thumbnaildecoder.h"

#include <QtTest>

class TestCoverGrid : public QObject
{
    Q_OBJECT

private slots:
    void cellsFillTheWidth_data();
    void cellsFillTheWidth();
    void pictureShownOnlyOncePainted();
};

void TestCoverGrid::cellsFillTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("aspect");
    QTest::addColumn<QSize>("cellSize");
    QTest::addColumn<QVector<QPoint>>("corners"); // the top left of each of the five cells
    QTest::addColumn<int>("height");

    // 8 pixels are kept clear of the scroll bar, 12 between cells and below the last row.
    // 282 pixels hold two cells of (282 - 12) ÷ 2; five of them take three rows.
    QTest::newRow("avatar maker, 16:9") << 290 << 16.0 / 9 << QSize(135, 76)
                                        << QVector<QPoint>{{0, 0},
                                                           {135 + 12, 0},
                                                           {0, 76 + 12},
                                                           {135 + 12, 76 + 12},
                                                           {0, 2 * (76 + 12)}}
                                        << 3 * 76 + 2 * 12 + 12;
    // 648 pixels hold four cells of (648 - 3 × 12) ÷ 4.
    QTest::newRow("cover picker, 16:9") << 656 << 16.0 / 9 << QSize(153, 86)
                                        << QVector<QPoint>{{0, 0},
                                                           {153 + 12, 0},
                                                           {2 * (153 + 12), 0},
                                                           {3 * (153 + 12), 0},
                                                           {0, 86 + 12}}
                                        << 2 * 86 + 12 + 12;
    QTest::newRow("cover picker, square") << 656 << 1.0 << QSize(153, 153)
                                          << QVector<QPoint>{{0, 0},
                                                             {153 + 12, 0},
                                                             {2 * (153 + 12), 0},
                                                             {3 * (153 + 12), 0},
                                                             {0, 153 + 12}}
                                          << 2 * 153 + 12 + 12;
    // Narrower than one cell: one column as wide as there is room.
    QTest::newRow("narrow")
        << 100 << 1.0 << QSize(92, 92)
        << QVector<QPoint>{{0, 0}, {0, 92 + 12}, {0, 2 * 104}, {0, 3 * 104}, {0, 4 * 104}}
        << 5 * 92 + 4 * 12 + 12;
}

void TestCoverGrid::cellsFillTheWidth()
{
    QFETCH(int, width);
    QFETCH(double, aspect);
    QFETCH(QSize, cellSize);
    QFETCH(QVector<QPoint>, corners);
    QFETCH(int, height);

    ThumbnailDecoder decoder(QSize(32, 32), 1024 * 1024);
    CoverGrid grid(&decoder);
    QImage picture(32, 18, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVector<CoverEntry> pictures;
    for (int i = 0; i < corners.size(); ++i)
        pictures.append({QString("/nowhere/%1.png").arg(i), picture, QUrl(), QSize()});
    grid.setPictures(pictures, aspect);
    grid.relayout(width);

    for (int i = 0; i < corners.size(); ++i) {
        QVERIFY(grid.cell(i));
        QCOMPARE(grid.cell(i)->geometry(), QRect(corners.at(i), cellSize));
    }
    QCOMPARE(grid.size(), QSize(width, height));
}

void TestCoverGrid::pictureShownOnlyOncePainted()
{
    // A set picture is not yet on screen: what waits for the grid to show its pictures (the
    // cover library's benchmark) must wait for the paint, and a reused cell must not carry over
    // its earlier picture's paint.
    QWidget window;
    window.resize(200, 120);
    auto *cell = new CoverThumbnail(&window);
    cell->setGeometry(10, 10, 160, 90);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(20); // the plain tile's first paint
    QVERIFY(!cell->pictureShown());

    QImage red(32, 18, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    cell->setImage(red);
    QVERIFY(!cell->pictureShown());
    QTRY_VERIFY(cell->pictureShown());
    QVERIFY(cell->property("pictureShown").toBool()); // what the benchmark reads

    QImage blue = red.copy();
    blue.fill(Qt::blue);
    cell->setImage(blue);
    QVERIFY(!cell->pictureShown());
    QTRY_VERIFY(cell->pictureShown());

    // Back to the plain tile, as a cell retired from sight: no picture to have shown.
    cell->setImage(QImage());
    QVERIFY(!cell->pictureShown());
    cell->repaint();
    QVERIFY(!cell->pictureShown());
}

QTEST_MAIN(TestCoverGrid)
#include "tst_covergrid.moc"
