// The cover library's grid on its own: how many columns a width holds and where each cell goes.

#include "covergrid.h"
#include "coverthumbnail.h"

#include <QtTest>

class TestCoverGrid : public QObject
{
    Q_OBJECT

private slots:
    void cellsFillTheWidth_data();
    void cellsFillTheWidth();
};

void TestCoverGrid::cellsFillTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("aspect");
    QTest::addColumn<QRect>("fifthCell");
    QTest::addColumn<int>("height");

    // 8 pixels are kept clear of the scroll bar, 12 between cells and below the last row.
    // 282 pixels hold two cells of (282 - 12) ÷ 2; five of them take three rows.
    QTest::newRow("avatar maker, 16:9")
        << 290 << 16.0 / 9 << QRect(0, 176, 135, 76) << 3 * 76 + 2 * 12 + 12;
    // 648 pixels hold four cells of (648 - 3 × 12) ÷ 4.
    QTest::newRow("cover picker, 16:9")
        << 656 << 16.0 / 9 << QRect(0, 98, 153, 86) << 2 * 86 + 12 + 12;
    QTest::newRow("cover picker, square")
        << 656 << 1.0 << QRect(0, 165, 153, 153) << 2 * 153 + 12 + 12;
    // Narrower than one cell: one column as wide as there is room.
    QTest::newRow("narrow") << 100 << 1.0 << QRect(0, 416, 92, 92) << 5 * 92 + 4 * 12 + 12;
}

void TestCoverGrid::cellsFillTheWidth()
{
    QFETCH(int, width);
    QFETCH(double, aspect);
    QFETCH(QRect, fifthCell);
    QFETCH(int, height);

    CoverGrid grid;
    QVector<CoverThumbnail *> cells;
    QImage picture(32, 18, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int i = 0; i < 5; ++i)
        cells.append(new CoverThumbnail(picture, &grid));
    grid.setCells(cells, aspect);
    grid.relayout(width);

    QCOMPARE(cells.at(0)->geometry().topLeft(), QPoint(0, 0));
    QCOMPARE(cells.at(4)->geometry(), fifthCell);
    QCOMPARE(grid.size(), QSize(width, height));
}

QTEST_MAIN(TestCoverGrid)
#include "tst_covergrid.moc"
