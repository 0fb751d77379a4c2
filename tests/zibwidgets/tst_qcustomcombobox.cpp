/*
 * Opens the combo box's popup for several widths, offsets and item counts, and checks the popup
 * window's size, position and scroll range against the box it belongs to.
 */
#include <qcustomcombobox.h>

#include <QAbstractItemView>
#include <QScrollBar>
#include <QtTest>

class TestQCustomComboBox : public QObject
{
    Q_OBJECT

private slots:
    void popupTakesItsSizeAndPlace_data();
    void popupTakesItsSizeAndPlace();
};

void TestQCustomComboBox::popupTakesItsSizeAndPlace_data()
{
    QTest::addColumn<int>("popupWidth");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("expectedWidth");
    QTest::addColumn<bool>("scrolls");

    QTest::newRow("set width, all items fit") << 221 << QPoint(0, 0) << 3 << 221 << false;
    // A popup width of 0 means the box's own width, here 150; 12 items against 5 visible ones must
    // scroll.
    QTest::newRow("box width, more than visible") << 0 << QPoint(0, 0) << 12 << 150 << true;
    QTest::newRow("offset") << 221 << QPoint(6, 4) << 5 << 221 << false;
}

void TestQCustomComboBox::popupTakesItsSizeAndPlace()
{
    QFETCH(int, popupWidth);
    QFETCH(QPoint, offset);
    QFETCH(int, items);
    QFETCH(int, expectedWidth);
    QFETCH(bool, scrolls);

    QWidget window;
    auto *box = new QCustomComboBox(&window, true);
    box->setGeometry(20, 20, 150, 32);
    box->setMaxVisibleItems(5);
    for (int i = 0; i < items; ++i)
        box->addItem(QString("Camera %1").arg(i));
    box->setPopupWidth(popupWidth);
    box->setPopupOffset(offset);
    window.resize(400, 400);
    window.show();
    // The global position compared below needs the window to be on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    box->showPopup();
    // The list sits in a top-level window of its own, so its place is checked in global
    // coordinates.
    QWidget *popup = box->view()->window();
    QVERIFY(popup != &window);
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->width(), expectedWidth);
    QCOMPARE(popup->pos(), box->mapToGlobal(QPoint(0, box->height())) + offset);
    // Fitted to the visible items: at most five rows show, and the list scrolls for the rest.
    const int rows = qMin(items, 5);
    const int rowHeight = box->view()->sizeHintForRow(0);
    QVERIFY(box->view()->viewport()->height() >= rows * rowHeight);
    // Together with the line above: for 12 items, five whole rows fit and a sixth does not.
    QVERIFY(box->view()->viewport()->height() < (rows + 1) * rowHeight);
    QCOMPARE(box->view()->verticalScrollBar()->maximum() > 0, scrolls);
    box->hidePopup();
    QTRY_VERIFY(!popup->isVisible());
}

QTEST_MAIN(TestQCustomComboBox)
#include "tst_qcustomcombobox.moc"
