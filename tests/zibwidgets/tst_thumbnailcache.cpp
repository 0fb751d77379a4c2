// The grid's thumbnail cache: a byte budget whatever is put in, the least recently used out first.

#include "thumbnailcache.h"

#include <QtTest>

namespace {

// 10 x 10 ARGB32: 400 bytes each.
QImage tile()
{
    // Four bytes a pixel make rows of 40 bytes, which need no padding, so the size is exactly 10 x
    // 40.
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
}

} // namespace

class TestThumbnailCache : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheMostRecentlyUsedWithinBudget_data();
    void keepsTheMostRecentlyUsedWithinBudget();
    void replacingCountsOnce();
    void largerThanTheBudgetIsNotKept();
};

void TestThumbnailCache::keepsTheMostRecentlyUsedWithinBudget_data()
{
    QTest::addColumn<QStringList>("steps"); // "+a" inserts a, "?a" finds a
    QTest::addColumn<QStringList>("kept");

    // The budget holds three tiles.
    QTest::newRow("within budget") << QStringList{"+a", "+b", "+c"} << QStringList{"a", "b", "c"};
    // Three tiles fill the 1200 bytes; d would make 1600, so a has to go.
    QTest::newRow("oldest goes first")
        << QStringList{"+a", "+b", "+c", "+d"} << QStringList{"b", "c", "d"};
    // Finding a makes b the least recently used, so b leaves when d comes in.
    QTest::newRow("a find keeps it")
        << QStringList{"+a", "+b", "+c", "?a", "+d"} << QStringList{"a", "c", "d"};
    QTest::newRow("a miss changes nothing")
        << QStringList{"+a", "+b", "+c", "?x", "+d"} << QStringList{"b", "c", "d"};
    QTest::newRow("a long run keeps the last three")
        << QStringList{"+a", "+b", "+c", "+d", "+e", "+f", "+g"} << QStringList{"e", "f", "g"};
}

void TestThumbnailCache::keepsTheMostRecentlyUsedWithinBudget()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, kept);

    ThumbnailCache cache(3 * 400);
    for (const QString &step : steps) {
        if (step.startsWith('+'))
            cache.insert(step.mid(1), tile());
        else
            cache.find(step.mid(1));
        // Checked after each step, so going over the budget for a while would be noticed too.
        QVERIFY(cache.bytes() <= 3 * 400);
    }
    QCOMPARE(cache.count(), kept.size());
    QCOMPARE(cache.bytes(), qint64(kept.size()) * 400);
    // These finds change the order of use but insert nothing, so none of the tiles still to be
    // checked can drop out.
    for (const QString &path : kept) {
        QVERIFY2(cache.contains(path), qPrintable(path));
        QCOMPARE(cache.find(path).pixelColor(5, 5), QColor(Qt::red));
    }
}

void TestThumbnailCache::replacingCountsOnce()
{
    ThumbnailCache cache(3 * 400);
    cache.insert("a", tile());
    // The second tile takes the first one's place: a and b come to 800 bytes, not 1200.
    cache.insert("a", tile());
    cache.insert("b", tile());
    QCOMPARE(cache.count(), 2);
    QCOMPARE(cache.bytes(), qint64(800));
    // Inserting a null image removes the entry and gives its 400 bytes back.
    cache.insert("a", QImage());
    QVERIFY(!cache.contains("a"));
    QCOMPARE(cache.bytes(), qint64(400));
    cache.clear();
    QCOMPARE(cache.bytes(), qint64(0));
    QVERIFY(cache.find("b").isNull());
}

void TestThumbnailCache::largerThanTheBudgetIsNotKept()
{
    ThumbnailCache cache(300);
    // One tile of 400 bytes exceeds the whole budget of 300.
    cache.insert("a", tile());
    QCOMPARE(cache.count(), 0);
    QCOMPARE(cache.bytes(), qint64(0));
}

QTEST_MAIN(TestThumbnailCache)
#include "tst_thumbnailcache.moc"
