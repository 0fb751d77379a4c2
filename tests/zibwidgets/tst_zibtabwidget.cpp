/*
 * Drives a ZibTabWidget through code and then through real mouse clicks, checking that both switch
 * the visible page but only the clicks emit currentSelectedChanged.
 */
#include <zibtabwidget.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>
#include <QtTest>

class TestZibTabWidget : public QObject
{
    Q_OBJECT

private slots:
    void onlyUserPicksAreSignalled();
};

void TestZibTabWidget::onlyUserPicksAreSignalled()
{
    ZibTabWidget tabs;
    QSignalSpy changed(&tabs, &ZibTabWidget::currentSelectedChanged);
    QCOMPARE(tabs.getCurrentSelected(), -1);
    QCOMPARE(tabs.addTab("Featured", new QLabel("one"), 14), 0);
    QCOMPARE(tabs.addTab("Local upload", new QLabel("two"), 14), 1);
    QCOMPARE(tabs.addTab("Third", new QLabel("three"), 14), 2);
    tabs.setTabText(0, "Landscapes");
    tabs.resize(600, 300);
    tabs.show();
    // A page's isVisible() is true only once its window is shown, so the page checks must come
    // after this.
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));

    auto *bar = tabs.findChild<QTabBar *>();
    QVERIFY(bar);
    QCOMPARE(bar->tabText(0), QString("Landscapes"));
    QCOMPARE(tabs.getCurrentSelected(), 0);
    QVERIFY(tabs.widget(0)->isVisible());

    tabs.setCurrentSelected(2);
    QCOMPARE(tabs.getCurrentSelected(), 2);
    QVERIFY(tabs.widget(2)->isVisible());
    // The spy has listened since before the first addTab, so zero covers both the move from -1 to
    // 0 and the setter's jump to 2.
    QCOMPARE(changed.count(), 0);

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QCOMPARE(tabs.getCurrentSelected(), 1);
    QVERIFY(tabs.widget(1)->isVisible());
    QVERIFY(!tabs.widget(2)->isVisible());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);

    // A click on the tab that is already current is no change.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QCOMPARE(changed.count(), 1);
}

// The moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestZibTabWidget)
#include "tst_zibtabwidget.moc"
