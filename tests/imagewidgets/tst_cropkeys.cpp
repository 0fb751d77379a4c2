// The zoom keys, the wheel and the double-click of both crop views: each key and each wheel
// notch goes through the zoom slider, so that the scale, the crop and the previews follow as
// they do for the slider itself, and "0" and the double-click fit the picture again. The keys
// that the view leaves alone stay the host's shortcuts.

#include "croprig.h"

#include <icongroupwidget.h>

#include <QAccessible>
#include <QDialog>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QVBoxLayout>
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

// The host's dialog, which takes the rig's panel over, shown and active.
std::unique_ptr<QDialog> hostDialog(Rig &rig)
{
    auto dialog = std::make_unique<QDialog>();
    auto *layout = new QVBoxLayout(dialog.get());
    layout->addWidget(rig.panel.release());
    dialog->show();
    dialog->activateWindow();
    return dialog;
}

// Another picture into the rig's crop view, the way the rig loaded its first.
void loadAnotherPicture(const Rig &rig, bool cover, const QTemporaryDir &dir)
{
    const QImage picture = regionsPicture(QSize(700, 600));
    if (cover) {
        static_cast<ConverLocalPageWidget *>(rig.panel.get())
            ->setLocalPixmal(QPixmap::fromImage(picture));
        return;
    }
    ModalAnswers::answerFileDialog(savedPicture(dir, QStringLiteral("another.png"), picture));
    WidgetProbe::child<QPushButton>(*rig.panel, "pushButton_take")->click();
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
    void hostShortcutsOnZoomKeys_data();
    void hostShortcutsOnZoomKeys();
    void wheelTurnsAddUpToNotches_data();
    void wheelTurnsAddUpToNotches();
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

void TestCropKeys::hostShortcutsOnZoomKeys_data()
{
    QTest::addColumn<bool>("cover");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("hosts");   // the host's shortcut fires; else the view zooms
    QTest::addColumn<int>("endValue"); // after two presses from 5

    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    for (const bool cover : {false, true}) {
        const char *panel = cover ? "cover picker" : "avatar maker";
        // With Ctrl, Alt or Meta the zoom keys are the host's: its own zoom, its menus.
        QTest::addRow("%s, Ctrl+0", panel) << cover << int(Qt::Key_0) << ctrl << true << 5;
        QTest::addRow("%s, Ctrl+-", panel) << cover << int(Qt::Key_Minus) << ctrl << true << 5;
        QTest::addRow("%s, Ctrl++", panel) << cover << int(Qt::Key_Plus) << ctrl << true << 5;
        QTest::addRow("%s, Ctrl+=", panel) << cover << int(Qt::Key_Equal) << ctrl << true << 5;
        QTest::addRow("%s, Ctrl+Shift++", panel)
            << cover << int(Qt::Key_Plus) << int(Qt::ControlModifier | Qt::ShiftModifier) << true
            << 5;
        QTest::addRow("%s, Alt+0", panel)
            << cover << int(Qt::Key_0) << int(Qt::AltModifier) << true << 5;
        QTest::addRow("%s, Meta+-", panel)
            << cover << int(Qt::Key_Minus) << int(Qt::MetaModifier) << true << 5;
        // The turn keys likewise: Ctrl+R may be the host's reload.
        QTest::addRow("%s, Ctrl+R", panel) << cover << int(Qt::Key_R) << ctrl << true << 5;
        QTest::addRow("%s, Ctrl+Shift+R", panel)
            << cover << int(Qt::Key_R) << int(Qt::ControlModifier | Qt::ShiftModifier) << true
            << 5;
        QTest::addRow("%s, Alt+R", panel)
            << cover << int(Qt::Key_R) << int(Qt::AltModifier) << true << 5;
        // The plain keys, and "+" typed with Shift, are the view's while it has the focus.
        QTest::addRow("%s, -", panel) << cover << int(Qt::Key_Minus) << none << false << 3;
        QTest::addRow("%s, shifted +", panel)
            << cover << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << false << 7;
        QTest::addRow("%s, 0", panel) << cover << int(Qt::Key_0) << none << false << 0;
        // Two quarter turns keep the zoom.
        QTest::addRow("%s, R", panel) << cover << int(Qt::Key_R) << none << false << 5;
        QTest::addRow("%s, Shift+R", panel)
            << cover << int(Qt::Key_R) << int(Qt::ShiftModifier) << false << 5;
        // Other keys were never the view's.
        QTest::addRow("%s, a letter", panel) << cover << int(Qt::Key_B) << none << true << 5;
    }
}

void TestCropKeys::hostShortcutsOnZoomKeys()
{
    QFETCH(bool, cover);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, hosts);
    QFETCH(int, endValue);

    Rig rig = cover ? coverPicker() : avatarMaker(m_dir);
    const std::unique_ptr<QDialog> host = hostDialog(rig);
    QVERIFY(QTest::qWaitForWindowActive(host.get()));
    QShortcut shortcut(QKeySequence(modifiers | key), host.get());
    QSignalSpy fired(&shortcut, &QShortcut::activated);
    QSignalSpy ambiguous(&shortcut, &QShortcut::activatedAmbiguously);
    rig.slider->setValue(5);
    rig.view->setFocus();
    QVERIFY(rig.view->hasFocus());
    const QTransform zoom = rig.view->transform();

    for (int i = 0; i < 2; ++i)
        QTest::keyClick(rig.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(fired.count(), hosts ? 2 : 0);
    QCOMPARE(ambiguous.count(), 0);
    QCOMPARE(rig.slider->value(), endValue);
    // The view's own keys zoom or turn it; the host's leave it as it was.
    QCOMPARE(rig.view->transform() == zoom, hosts);
}

void TestCropKeys::wheelTurnsAddUpToNotches_data()
{
    QTest::addColumn<bool>("cover");
    QTest::addColumn<QList<int>>("turns"); // vertical deltas, eighths of a degree; 0: a new picture
    QTest::addColumn<QList<int>>("values"); // the slider after each, from 5

    const QList<int> eightSmall = {15, 15, 15, 15, 15, 15, 15, 15};
    for (const bool cover : {false, true}) {
        const char *panel = cover ? "cover picker" : "avatar maker";
        // A mouse notch is one step, as it always was.
        QTest::addRow("%s, a notch away", panel) << cover << QList<int>{120} << QList<int>{6};
        QTest::addRow("%s, a notch towards", panel) << cover << QList<int>{-120} << QList<int>{4};
        QTest::addRow("%s, two notches", panel)
            << cover << QList<int>{120, 120} << QList<int>{6, 7};
        // Turns of many notches in one event stay one step.
        QTest::addRow("%s, ten notches in one", panel)
            << cover << QList<int>{1200} << QList<int>{6};
        // A touchpad sends the same turn as eight events of 15: no step until they make a
        // notch, then one.
        QTest::addRow("%s, 8 x 15 away", panel)
            << cover << eightSmall << QList<int>{5, 5, 5, 5, 5, 5, 5, 6};
        QTest::addRow("%s, 8 x 15 towards", panel)
            << cover << QList<int>{-15, -15, -15, -15, -15, -15, -15, -15}
            << QList<int>{5, 5, 5, 5, 5, 5, 5, 4};
        QTest::addRow("%s, 16 x 15", panel)
            << cover << eightSmall + eightSmall
            << QList<int>{5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 7};
        // Half a notch is no step; a whole one after it is exactly one.
        QTest::addRow("%s, half a notch, then a notch", panel)
            << cover << QList<int>{60, 120, 60} << QList<int>{5, 6, 6};
        // Turning back starts counting afresh: half a notch away and one back are no step.
        QTest::addRow("%s, half a notch away, then back", panel)
            << cover << QList<int>{60, -60, -60} << QList<int>{5, 5, 4};
        // A new picture starts afresh too (0 stands for it).
        QTest::addRow("%s, half a notch, a new picture, half a notch", panel)
            << cover << QList<int>{60, 0, 60, 60} << QList<int>{5, 0, 0, 1};
    }
}

void TestCropKeys::wheelTurnsAddUpToNotches()
{
    QFETCH(bool, cover);
    QFETCH(QList<int>, turns);
    QFETCH(QList<int>, values);

    Rig rig = cover ? coverPicker() : avatarMaker(m_dir);
    QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));
    rig.slider->setValue(5);
    for (int i = 0; i < turns.size(); ++i) {
        if (turns[i] == 0) {
            loadAnotherPicture(rig, cover, m_dir);
            // 337 ÷ 600 and 296 ÷ 600: the new fit.
            QVERIFY(qFuzzyCompare(rig.view->transform().m11(), (cover ? 337.0 : 296.0) / 600));
        } else {
            WidgetProbe::sendWheel(rig.view->viewport(), QPoint(0, turns[i]));
        }
        QVERIFY2(rig.slider->value() == values[i],
                 qPrintable(QStringLiteral("after event %1: %2").arg(i).arg(rig.slider->value())));
    }
    const double fit = turns.contains(0) ? (cover ? 337.0 : 296.0) / 600 : 0.5;
    QVERIFY(qFuzzyCompare(rig.view->transform().m11(), fit + 0.05 * values.last()));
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
