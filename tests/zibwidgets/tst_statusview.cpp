#include "statusview.h"

#include <QAbstractEventDispatcher>
#include <QStackedWidget>
#include <QtTest>

// The busy ring turns on a timer: only while it is busy and on screen, since the cover library
// that holds it may sit busy on a hidden page for as long as its window lives, and every tick
// wakes the window's event loop.
class TestStatusView : public QObject
{
    Q_OBJECT

private slots:
    void turnsOnlyWhileBusyAndShown();
};

namespace {

bool ticking(QObject *view)
{
    return !QAbstractEventDispatcher::instance()->registeredTimers(view).isEmpty();
}

} // namespace

void TestStatusView::turnsOnlyWhileBusyAndShown()
{
    QStackedWidget pages;
    auto *view = new StatusView;
    auto *other = new QWidget;
    pages.addWidget(view);
    pages.addWidget(other);
    pages.resize(200, 120);

    view->setBusy(QStringLiteral("Loading"));
    QVERIFY(!ticking(view)); // built busy, never shown yet
    pages.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pages));
    QVERIFY(ticking(view));
    // It does turn: the ring is drawn at another angle a few ticks later.
    const QImage before = view->grab().toImage();
    QTRY_VERIFY(view->grab().toImage() != before);

    pages.setCurrentWidget(other);
    QVERIFY(!ticking(view));
    pages.setCurrentWidget(view);
    QVERIFY(ticking(view));

    pages.hide();
    QVERIFY(!ticking(view));
    pages.show();
    QVERIFY(ticking(view));

    view->setMessage(QStringLiteral("Nothing here"));
    QVERIFY(!ticking(view));
    // Busy again while it is hidden: it waits to be shown.
    pages.setCurrentWidget(other);
    view->setBusy(QStringLiteral("Loading"));
    QVERIFY(!ticking(view));
}

QTEST_MAIN(TestStatusView)
#include "tst_statusview.moc"
