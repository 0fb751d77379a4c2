// The blur warning of both crop views: over the window's bottom edge while the window shows
// fewer picture pixels across than the finished picture has, gone once it shows enough, and
// never part of what is cropped or previewed.

#include "croprig.h"
#include "hidpiprobe.h"
#include "panelprobe.h"
#include "pixelhelpers.h"

#include <icongroupwidget.h>
#include <zibcamera.h>
#include <zibutils.h>

#include <QLabel>
#include <QtTest>

namespace {

using namespace CropRig;
using namespace TestPictures;
using PanelProbe::openLocal;

QLabel *hintOf(const Rig &rig)
{
    return rig.view->findChild<QLabel *>(QStringLiteral("label_lowResolution"));
}

QImage solidPicture(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class TestLowResolutionHint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void runsAtTheAskedRatio();

    void followsTheZoom_data();
    void followsTheZoom();
    void followsNewPictures();
    void cameraSnapshot();
    void neverInCropOrPreviews_data();
    void neverInCropOrPreviews();
    void wordsSayWhatHelps_data();
    void wordsSayWhatHelps();
    void followsALanguageChange();

private:
    QTemporaryDir m_dir;
};

void TestLowResolutionHint::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    IconGroupWidget::setPackageDirectory(m_dir.filePath(QStringLiteral("no-covers")));
}

void TestLowResolutionHint::cleanup()
{
    // English again for the next test.
    ZibUtils::installTranslations(QLocale(QLocale::English));
    ZibCamera::setVirtualDevices({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestLowResolutionHint::runsAtTheAskedRatio()
{
    QCOMPARE(HiDpiProbe::grabbedRatio(), HiDpiProbe::askedRatio());
}

void TestLowResolutionHint::followsTheZoom_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<int>("lastClear"); // the last slider value without the warning
    QTest::addColumn<int>("firstBlurred");

    // The warning comes below 98 % of the finished width (294 of 300, 313.6 of 320): at slider
    // value v the window shows window ÷ (fit + 0.05 v) picture pixels across.
    // 296 ÷ (296 ÷ 600 + 0.50) = 298.0, 296 ÷ (296 ÷ 600 + 0.55) = 283.7.
    QTest::newRow("avatar maker, 600 x 600") << "avatar" << QSize(600, 600) << 10 << 11;
    // 296 ÷ (167 ÷ 450 + 0.55) = 321.3, 296 ÷ (167 ÷ 450 + 0.60) = 304.8.
    QTest::newRow("16:9 cover, 800 x 450") << "wide" << QSize(800, 450) << 11 << 12;
    // 337 ÷ (337 ÷ 600 + 0.55) = 303.1, 337 ÷ (337 ÷ 600 + 0.60) = 290.1.
    QTest::newRow("cover picker, 600 x 600") << "picker" << QSize(600, 600) << 11 << 12;
}

void TestLowResolutionHint::followsTheZoom()
{
    QFETCH(QString, panel);
    QFETCH(QSize, pictureSize);
    QFETCH(int, lastClear);
    QFETCH(int, firstBlurred);

    Rig rig = panel == QLatin1String("picker")
                  ? coverPicker(pictureSize)
                  : avatarMaker(m_dir, pictureSize,
                                panel == QLatin1String("wide") ? WideCover : SquareAvatar);
    QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));
    QLabel *hint = hintOf(rig);
    QVERIFY(hint);
    QVERIFY(!hint->isVisible());

    rig.slider->setValue(lastClear);
    QVERIFY(!hint->isVisible());
    // A key step is a zoom step too.
    for (int value = lastClear; value < firstBlurred; ++value)
        QTest::keyClick(rig.view, Qt::Key_Plus);
    QCOMPARE(rig.slider->value(), firstBlurred);
    QVERIFY(hint->isVisible());
    // Zoomed in beyond the fit: zooming out helps too.
    QCOMPARE(hint->text(), QStringLiteral("Blurry: zoom out or choose a larger picture"));
    // Inside the view, over the window's bottom edge, the window's width, and letting the mouse
    // through to the picture.
    const QRect window = rig.view->viewport()->geometry();
    QCOMPARE(hint->geometry().bottom(), window.bottom());
    QCOMPARE(hint->geometry().left(), window.left());
    QCOMPARE(hint->width(), window.width());
    QVERIFY(hint->height() > 0 && hint->height() < window.height() / 4);
    QCOMPARE(rig.view->childAt(hint->geometry().center()), rig.view->viewport());

    rig.slider->setValue(rig.slider->maximum());
    QVERIFY(hint->isVisible());
    // Gone as soon as the window shows enough again.
    rig.slider->setValue(lastClear);
    QVERIFY(!hint->isVisible());
}

void TestLowResolutionHint::followsNewPictures()
{
    // A 120 × 90 picture is stretched from the start; a large one, fitted, is not.
    Rig rig = avatarMaker(m_dir, QSize(120, 90));
    QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));
    QLabel *hint = hintOf(rig);
    QVERIFY(hint->isVisible());
    auto &panel = static_cast<MakeAvatarWidget &>(*rig.panel);
    openLocal(panel,
              savedPicture(m_dir, QStringLiteral("large.png"), regionsPicture(QSize(1200, 900))));
    QVERIFY(!hint->isVisible());

    // The built-in 16:9 cover (300 × 169, 296 ÷ (167 ÷ 169) = 299.5 across) is nobody's
    // choice: no warning. A small cover of the host's is warned about, a large one not.
    MakeAvatarWidget cover(nullptr, WideCover);
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    auto *coverHint = WidgetProbe::child<QLabel>(cover, "label_lowResolution");
    QVERIFY(!coverHint->isVisible());
    cover.setCover(QPixmap::fromImage(regionsPicture(QSize(240, 135))));
    QVERIFY(coverHint->isVisible());
    cover.setCover(QPixmap::fromImage(regionsPicture(QSize(1600, 900))));
    QVERIFY(!coverHint->isVisible());

    // On the cover picker the empty page's placeholder is no picture to warn about.
    Rig picker = coverPicker(QSize(200, 200));
    QVERIFY(QTest::qWaitForWindowExposed(picker.panel.get()));
    QVERIFY(hintOf(picker)->isVisible());
    static_cast<ConverLocalPageWidget &>(*picker.panel).setDefImage();
    QVERIFY(!hintOf(picker)->isVisible());
}

void TestLowResolutionHint::cameraSnapshot()
{
    ZibCamera::setVirtualDevices({{QStringLiteral("cam"), QStringLiteral("Front")}});
    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    WidgetProbe::child<QPushButton>(panel, "pushButton_camera")->click();
    auto *take = WidgetProbe::child<QPushButton>(panel, "pushButton_retake");
    QTRY_VERIFY(take->isEnabled());
    take->click();
    QCOMPARE(PanelProbe::centrePage(panel), int(PanelProbe::CropPage));
    // The unzoomed snapshot shows 296 of the frame's 300 pixels across, a stretch nobody sees;
    // one step in (296 ÷ 1.05 = 281.9) is one to warn about.
    auto *hint = WidgetProbe::child<QLabel>(panel, "label_lowResolution");
    QVERIFY(!hint->isVisible());
    WidgetProbe::child<QPushButton>(panel, "pushButton_zoomout")->click();
    QVERIFY(hint->isVisible());
    // Back to the live image and a new snapshot: unzoomed again, and the warning gone.
    WidgetProbe::child<QPushButton>(panel, "pushButton_take")->click();
    QTRY_VERIFY(take->isEnabled());
    take->click();
    QVERIFY(!hint->isVisible());
}

void TestLowResolutionHint::neverInCropOrPreviews_data()
{
    QTest::addColumn<QString>("panel");
    QTest::newRow("avatar maker") << "avatar";
    QTest::newRow("16:9 cover") << "wide";
    QTest::newRow("cover picker") << "picker";
}

void TestLowResolutionHint::neverInCropOrPreviews()
{
    QFETCH(QString, panel);

    // A green picture far too small for the finished one: the warning shows, dark over the
    // window's bottom edge, on screen only.
    const QColor green(0, 200, 0);
    const QImage picture = solidPicture(QSize(100, 100), green);
    Rig rig;
    if (panel == QLatin1String("picker")) {
        rig = coverPicker(QSize(100, 100));
        static_cast<ConverLocalPageWidget &>(*rig.panel)
            .setLocalPixmal(QPixmap::fromImage(picture));
    } else {
        rig = avatarMaker(m_dir, QSize(100, 100),
                          panel == QLatin1String("wide") ? WideCover : SquareAvatar);
        openLocal(static_cast<MakeAvatarWidget &>(*rig.panel),
                  savedPicture(m_dir, QStringLiteral("green.png"), picture));
    }
    QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));
    QLabel *hint = hintOf(rig);
    QVERIFY(hint->isVisible());
    const QImage onScreen = rig.view->grab().toImage();
    const double ratio = onScreen.devicePixelRatio();
    // In the hint's margin, where none of its words lie, whichever it shows.
    const QPoint underHint =
        (QPointF(hint->geometry().left() + 2, hint->geometry().center().y()) * ratio).toPoint();
    QVERIFY2(onScreen.pixelColor(underHint).green() < 150,
             qPrintable(onScreen.pixelColor(underHint).name()));

    // The window itself, the finished picture and the previews hold nothing but the picture.
    // (In the middle of the bottom edge, which every window shape leaves clear.)
    const QImage window = rig.view->viewport()->grab().toImage();
    const QColor windowEdge = window.pixelColor(window.width() / 2, window.height() - 3);
    QVERIFY2(PixelHelpers::near(windowEdge, green), qPrintable(windowEdge.name()));
    const QImage finished = rig.crop();
    QVERIFY(!finished.isNull());
    QVERIFY2(
        maxDifference(finished, solidPicture(finished.size(), green)) <= 2,
        qPrintable(QString::number(maxDifference(finished, solidPicture(finished.size(), green)))));
    const QImage preview = rig.preview().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < preview.height(); ++y) {
        for (int x = 0; x < preview.width(); ++x) {
            const QColor colour = preview.pixelColor(x, y);
            if (colour.alpha() < 255)
                continue; // the shape's edge and outside
            ++opaque;
            QVERIFY2(PixelHelpers::near(colour, green),
                     qPrintable(QStringLiteral("%1 at %2, %3").arg(colour.name()).arg(x).arg(y)));
        }
    }
    QVERIFY(opaque > preview.width() * preview.height() / 2);
}

void TestLowResolutionHint::wordsSayWhatHelps_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("atFit");
    QTest::addColumn<QString>("zoomedIn");
    const struct
    {
        const char *language;
        const char *atFit;
        const char *zoomedIn;
    } words[] = {
        {"en", "Blurry: choose a larger picture", "Blurry: zoom out or choose a larger picture"},
        {"de", "Unscharf: größeres Bild wählen", "Unscharf: verkleinern oder größeres Bild wählen"},
    };
    for (const auto &w : words) {
        for (const char *panel : {"avatar", "wide", "picker"}) {
            QTest::addRow("%s, %s", w.language, panel)
                << QString::fromLatin1(w.language) << QString::fromLatin1(panel)
                << QString::fromUtf8(w.atFit) << QString::fromUtf8(w.zoomedIn);
        }
    }
}

void TestLowResolutionHint::wordsSayWhatHelps()
{
    QFETCH(QString, language);
    QFETCH(QString, panel);
    QFETCH(QString, atFit);
    QFETCH(QString, zoomedIn);

    // As a host installs them, before it makes the panel.
    QVERIFY(ZibUtils::installTranslations(QLocale(language)));
    // A 120 × 90 picture is stretched even at its fit, where zooming out is no way out.
    Rig rig = panel == QLatin1String("picker")
                  ? coverPicker(QSize(120, 90))
                  : avatarMaker(m_dir, QSize(120, 90),
                                panel == QLatin1String("wide") ? WideCover : SquareAvatar);
    QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));
    QLabel *hint = hintOf(rig);
    const auto oneLine = [hint] {
        // Its words in one line across the window, which a second line would make twice as
        // high.
        const int line = hint->fontMetrics().lineSpacing();
        return hint->fontMetrics().horizontalAdvance(hint->text()) <=
                   hint->contentsRect().width() &&
               hint->height() < 2 * line + 6;
    };
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), atFit);
    QVERIFY2(oneLine(), qPrintable(hint->text()));
    rig.slider->setValue(1);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), zoomedIn);
    QVERIFY2(oneLine(), qPrintable(hint->text()));
    // Fitted again, by a key, as the user would.
    rig.view->setFocus();
    QTest::keyClick(rig.view, Qt::Key_0);
    QCOMPARE(rig.slider->value(), 0);
    QCOMPARE(hint->text(), atFit);
}

void TestLowResolutionHint::followsALanguageChange()
{
    QVERIFY(ZibUtils::installTranslations(QLocale(QStringLiteral("en"))));
    Rig rig = avatarMaker(m_dir, QSize(120, 90));
    QVERIFY(QTest::qWaitForWindowExposed(rig.panel.get()));
    QLabel *hint = hintOf(rig);
    QCOMPARE(hint->text(), QStringLiteral("Blurry: choose a larger picture"));
    // The host changes the language while the warning shows.
    QVERIFY(ZibUtils::installTranslations(QLocale(QStringLiteral("de"))));
    QTRY_COMPARE(hint->text(), QStringLiteral("Unscharf: größeres Bild wählen"));
    rig.slider->setValue(1);
    QCOMPARE(hint->text(), QStringLiteral("Unscharf: verkleinern oder größeres Bild wählen"));
}

QTEST_MAIN(TestLowResolutionHint)
#include "tst_lowresolutionhint.moc"
