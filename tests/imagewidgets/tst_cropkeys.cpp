// The zoom keys and the double-click of both crop views: each key goes through the zoom
// slider, so that the scale, the crop and the previews follow as they do for the slider itself,
// and "0" and the double-click fit the picture again.

#include "croprig.h"

#include <icongroupwidget.h>

#include <QAccessible>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using namespace CropRig;
using namespace TestPictures;

// The avatar maker fitted at 0.5 (296 ÷ 592), the cover picker too (337 ÷ 674).
Rig avatarMaker(const QTemporaryDir &dir)
{
    return CropRig::avatarMaker(dir, QSize(800, 592));
}

Rig coverPicker()
{
    return CropRig::coverPicker(QSize(900, 674));
}

} // namespace

class TestCropKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void keysZoomThroughTheSlider_data();
    void keysZoomThroughTheSlider();
    void zoomKeysGoBeforeWindowShortcuts_data();
    void zoomKeysGoBeforeWindowShortcuts();
    void doubleClickFitsAgain_data();
    void doubleClickFitsAgain();

private:
    QTemporaryDir m_dir;
};

void TestCropKeys::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    IconGroupWidget::setPackageDirectory(m_dir.filePath(QStringLiteral("no-covers")));
}

void TestCropKeys::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestCropKeys::keysZoomThroughTheSlider_data()
{
    QTest::addColumn<bool>("cover");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("startValue");
    QTest::addColumn<int>("endValue");

    const int none = Qt::NoModifier;
    for (const bool cover : {false, true}) {
        const char *panel = cover ? "cover picker" : "avatar maker";
        const int last = cover ? 99 : 20;
        QTest::addRow("%s, + from 0", panel) << cover << int(Qt::Key_Plus) << none << 1 << 0 << 1;
        QTest::addRow("%s, shifted + from 5", panel)
            << cover << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << 1 << 5 << 6;
        QTest::addRow("%s, keypad +", panel)
            << cover << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << 1 << 0 << 1;
        QTest::addRow("%s, = from 0", panel) << cover << int(Qt::Key_Equal) << none << 1 << 0 << 1;
        QTest::addRow("%s, + at the end", panel)
            << cover << int(Qt::Key_Plus) << none << 1 << last << last;
        // Near the end of the range one step moves the crop's edges by less than a picture
        // pixel; three move them.
        QTest::addRow("%s, - three times from the end", panel)
            << cover << int(Qt::Key_Minus) << none << 3 << last << last - 3;
        QTest::addRow("%s, - at 0", panel) << cover << int(Qt::Key_Minus) << none << 1 << 0 << 0;
        QTest::addRow("%s, 0 after zoom and pan", panel)
            << cover << int(Qt::Key_0) << none << 1 << 10 << 0;
        QTest::addRow("%s, Alt+- is no zoom key", panel)
            << cover << int(Qt::Key_Minus) << int(Qt::AltModifier) << 1 << 5 << 5;
        QTest::addRow("%s, a letter", panel) << cover << int(Qt::Key_A) << none << 1 << 5 << 5;
    }
}

void TestCropKeys::keysZoomThroughTheSlider()
{
    QFETCH(bool, cover);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, presses);
    QFETCH(int, startValue);
    QFETCH(int, endValue);

    Rig rig = cover ? coverPicker() : avatarMaker(m_dir);
    QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));
    QGraphicsView *view = rig.view;
    // A keyboard user reaches the view with Tab as well as with a click.
    QCOMPARE(view->focusPolicy(), Qt::StrongFocus);
    QVERIFY(qFuzzyCompare(view->transform().m11(), 0.5));
    const QImage fitted = rig.crop();

    rig.slider->setValue(startValue);
    if (key == Qt::Key_0) {
        // Moved off the middle, so that the fit has to centre the picture again.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Down);
        QCoreApplication::processEvents();
        QVERIFY(maxDifference(rig.crop(), fitted) > 40);
    }
    const QImage cropBefore = rig.crop();
    const QImage previewBefore = rig.preview();

    for (int i = 0; i < presses; ++i)
        QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(rig.slider->value(), endValue);
    const double scale = 0.5 + 0.05 * endValue;
    QVERIFY2(qFuzzyCompare(view->transform().m11(), scale),
             qPrintable(QString::number(view->transform().m11())));
    // A screen reader hears the zoom as the view's value, in percent of the picture's size.
    QCOMPARE(QAccessible::queryAccessibleInterface(view)->text(QAccessible::Value),
             QStringLiteral("%1%").arg(50 + 5 * endValue));
    // The crop and the preview follow at once, and only where the view changed.
    const bool changed = endValue != startValue || key == Qt::Key_0;
    QCOMPARE(rig.crop() != cropBefore, changed);
    QCOMPARE(rig.preview() != previewBefore, changed);
    if (key == Qt::Key_0) {
        // Back at the fit, centred: the picture's middle under the window's, the crop as new.
        const QPointF middle = view->mapToScene(view->viewport()->rect().center());
        QVERIFY2(qAbs(middle.x() - rig.picture.width() / 2.0) <= 2 &&
                     qAbs(middle.y() - rig.picture.height() / 2.0) <= 2,
                 qPrintable(QStringLiteral("%1, %2").arg(middle.x()).arg(middle.y())));
        QVERIFY2(maxDifference(rig.crop(), fitted) <= 4,
                 qPrintable(QString::number(maxDifference(rig.crop(), fitted))));
    }
}

void TestCropKeys::zoomKeysGoBeforeWindowShortcuts_data()
{
    QTest::addColumn<bool>("cover");
    QTest::newRow("avatar maker") << false;
    QTest::newRow("cover picker") << true;
}

void TestCropKeys::zoomKeysGoBeforeWindowShortcuts()
{
    QFETCH(bool, cover);

    Rig rig = cover ? coverPicker() : avatarMaker(m_dir);
    QWidget *window = rig.panel.get();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Shortcuts of the host's window: "-" is the crop view's while it has the focus, other
    // keys stay the host's.
    QShortcut minus(QKeySequence(Qt::Key_Minus), window);
    QShortcut letter(QKeySequence(Qt::Key_B), window);
    QSignalSpy minusSpy(&minus, &QShortcut::activated);
    QSignalSpy letterSpy(&letter, &QShortcut::activated);
    rig.slider->setValue(5);
    rig.view->setFocus();

    QTest::keyClick(rig.view, Qt::Key_Minus);
    QTest::keyClick(rig.view, Qt::Key_B);
    QCOMPARE(rig.slider->value(), 4);
    QCOMPARE(minusSpy.count(), 0);
    QCOMPARE(letterSpy.count(), 1);
}

void TestCropKeys::doubleClickFitsAgain_data()
{
    QTest::addColumn<bool>("cover");
    QTest::newRow("avatar maker") << false;
    QTest::newRow("cover picker") << true;
}

void TestCropKeys::doubleClickFitsAgain()
{
    QFETCH(bool, cover);

    Rig rig = cover ? coverPicker() : avatarMaker(m_dir);
    QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));
    const QImage fitted = rig.crop();
    QWidget *viewport = rig.view->viewport();

    // Zoomed in and dragged off the middle by the mouse.
    rig.slider->setValue(10);
    QPoint at = viewport->rect().center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 0; i < 4; ++i) {
        at += QPoint(-20, -10);
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    QVERIFY(maxDifference(rig.crop(), fitted) > 40);
    const QImage previewBefore = rig.preview();

    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);

    // Back at the fit, centred, with the slider at its start and the crop and preview anew.
    QCOMPARE(rig.slider->value(), 0);
    QVERIFY2(qFuzzyCompare(rig.view->transform().m11(), 0.5),
             qPrintable(QString::number(rig.view->transform().m11())));
    const QPointF middle = rig.view->mapToScene(viewport->rect().center());
    QVERIFY2(qAbs(middle.x() - rig.picture.width() / 2.0) <= 2 &&
                 qAbs(middle.y() - rig.picture.height() / 2.0) <= 2,
             qPrintable(QStringLiteral("%1, %2").arg(middle.x()).arg(middle.y())));
    QVERIFY2(maxDifference(rig.crop(), fitted) <= 4,
             qPrintable(QString::number(maxDifference(rig.crop(), fitted))));
    QVERIFY(rig.preview() != previewBefore);
    // The next step up starts from the fit.
    QTest::keyClick(rig.view, Qt::Key_Plus);
    QVERIFY(qFuzzyCompare(rig.view->transform().m11(), 0.55));
}

QTEST_MAIN(TestCropKeys)
#include "tst_cropkeys.moc"
