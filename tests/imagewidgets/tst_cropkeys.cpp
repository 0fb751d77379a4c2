// The zoom keys of both crop views: each goes through the zoom slider, so that the scale, the
// crop and the previews follow as they do for the slider itself.

#include "converlocalpagewidget.h"
#include "imagepreviewlabel.h"
#include "makeavatarwidget.h"

#include "modalanswers.h"
#include "testpictures.h"
#include "widgetprobe.h"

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

using WidgetProbe::child;
using namespace TestPictures;

// One panel with a picture loaded, at the fitted scale of 0.5, and what the test reads of it.
struct Rig
{
    std::unique_ptr<QWidget> panel;
    QGraphicsView *view = nullptr;
    QSlider *slider = nullptr;
    QSize picture;
    std::function<QImage()> crop;
    std::function<QImage()> preview;
};

Rig avatarMaker(const QTemporaryDir &dir)
{
    Rig rig;
    auto *panel = new MakeAvatarWidget(nullptr, SquareAvatar);
    rig.panel.reset(panel);
    panel->show();
    rig.picture = QSize(800, 592); // 296 ÷ 592: fitted at 0.5
    ModalAnswers::answerFileDialog(
        savedPicture(dir, QStringLiteral("keys.png"), regionsPicture(rig.picture)));
    child<QPushButton>(*panel, "pushButton_local")->click();
    rig.view = child<QGraphicsView>(*panel, "graphicsView");
    rig.slider = child<QSlider>(*panel, "horizontalSlider");
    rig.crop = [panel] { return panel->getPixmap().toImage(); };
    rig.preview = [panel] {
        return child<QLabel>(*panel, "label_preview_large")->pixmap(Qt::ReturnByValue).toImage();
    };
    return rig;
}

Rig coverPicker()
{
    Rig rig;
    auto *panel = new ConverLocalPageWidget(false);
    rig.panel.reset(panel);
    panel->show();
    rig.picture = QSize(900, 674); // 337 ÷ 674: fitted at 0.5
    panel->setLocalPixmal(QPixmap::fromImage(regionsPicture(rig.picture)));
    rig.view = child<QGraphicsView>(*panel, "localPageView");
    rig.slider = child<QSlider>(*panel, "zoomSlider");
    rig.crop = [panel] { return panel->getPixmap().toImage(); };
    rig.preview = [panel] {
        return panel->findChild<ImagePreviewLabel *>()->pixmap(Qt::ReturnByValue).toImage();
    };
    return rig;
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

QTEST_MAIN(TestCropKeys)
#include "tst_cropkeys.moc"
