// The cover picker panel: which page supplies the result, what the host reads after OK, the
// featured tab's title and the fade strip over the featured grid.

#include "converlocalpagewidget.h"
#include "coverlibraryprobe.h"

#include "modalanswers.h"
#include "pickerprobe.h"
#include "pixelhelpers.h"

#include <icongroupwidget.h>
#include <imagepreviewlabel.h>

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

namespace {

using namespace ModalAnswers;
using namespace PickerProbe;
using PixelHelpers::near;

const QColor kPickColours[] = {Qt::magenta, Qt::cyan};
const QColor kLocalColour(255, 128, 0);
const QColor kPlaceholderGround(0xF5, 0xF6, 0xF7);

QColor centreColour(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QPixmap solid(const QSize &size, const QColor &colour)
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

// "load" hands in a 600 × 400 picture, "load 4000x3000" one of that size.
QSize loadedSize(const QString &step)
{
    const QStringList words = step.split(QLatin1Char(' '));
    if (words.size() < 2)
        return QSize(600, 400);
    const QStringList sides = words.at(1).split(QLatin1Char('x'));
    return QSize(sides.at(0).toInt(), sides.at(1).toInt());
}

// Each page of both configurations: the panel's flag and the tab to show.
void addEveryPageRows()
{
    QTest::addColumn<bool>("isCover");
    QTest::addColumn<int>("tab");

    QTest::newRow("featured photos") << true << 0;
    QTest::newRow("local upload beside them") << true << 1;
    QTest::newRow("local upload only") << false << 0;
}

// A shown panel whose featured grid, if it has one, has loaded its packages.
struct ShownPanel
{
    explicit ShownPanel(bool isCover)
        : panel(isCover)
    {
        panel.show();
        IconGroupWidget *grid = panel.getIconGroupWidget();
        if (grid && !grid->isLoaded()) {
            QSignalSpy finished(grid, &IconGroupWidget::packagesLoadedFinished);
            loaded = finished.wait(10000);
        }
    }

    void pick(int index)
    {
        const QString name = QStringLiteral("cover_%1").arg(index);
        auto *thumbnail = panel.findChild<QAbstractButton *>(name);
        if (!thumbnail)
            qFatal("no thumbnail %d", index);
        // Picked where a user reaches it: a hidden or covered thumbnail is no pick.
        if (!CoverLibraryProbe::clickAtPlace(thumbnail))
            qFatal("thumbnail %d cannot be reached by a click", index);
    }

    // A tab change reaches the panel on a later turn of the event loop.
    void selectTab(int index)
    {
        clickTab(panel, index);
        QCoreApplication::processEvents();
    }

    ConverLocalPageWidget panel;
    bool loaded = true;
};

} // namespace

class TestConverLocalPageWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void resultFollowsChoices_data();
    void resultFollowsChoices();
    void featuredTitleFollowsPackageName_data();
    void featuredTitleFollowsPackageName();
    void shadowFollowsGridBottom();
    void manyPackagesLeaveTheGridItsRoom_data();
    void manyPackagesLeaveTheGridItsRoom();
    void returnPressesFocusedButtonElseOk_data();
    void returnPressesFocusedButtonElseOk();
    void borderFramesBothSides_data();
    void borderFramesBothSides();
    void transparentLocalPictureComesOutWhite();

private:
    QTemporaryDir m_covers;
    QTemporaryDir m_nothing;
};

void TestConverLocalPageWidget::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_covers.isValid());
    QVERIFY(m_nothing.isValid());
    QVERIFY(QDir(m_covers.path()).mkdir(QStringLiteral("nature")));
    const QString package = m_covers.filePath(QStringLiteral("nature"));
    QVERIFY(solid(QSize(160, 90), kPickColours[0]).save(package + QStringLiteral("/a.png")));
    QVERIFY(solid(QSize(160, 90), kPickColours[1]).save(package + QStringLiteral("/b.png")));
    QFile manifest(package + QStringLiteral("/package.json"));
    QVERIFY(manifest.open(QIODevice::WriteOnly));
    manifest.write(R"({"name": "Nature", "images": ["a.png", "b.png"]})");
    manifest.close();
    IconGroupWidget::setPackageDirectory(m_covers.path());
}

void TestConverLocalPageWidget::cleanup()
{
    IconGroupWidget::setPackageDirectory(m_covers.path());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestConverLocalPageWidget::resultFollowsChoices_data()
{
    QTest::addColumn<bool>("isCover");
    // pick0/pick1: a featured picture; local/featured: the user changes tabs; load: the host
    // hands in a local picture, null: a null one; empty: the host calls setDefImage; narrow: the
    // hidden crop view is laid out a pixel narrower than its frame.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("featuredPick"); // what getPixmapAndUrl gives; -1 false
    QTest::addColumn<bool>("localResult"); // getPixmap gives the local crop, else null
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<QColor>("preview"); // at its centre; invalid: no preview at all
    QTest::addColumn<bool>("pageLoaded");
    QTest::addColumn<QPoint>("selection"); // package, picture; (-2, -2): no grid
    // The grid's only package is its current one from the start.

    const QColor none;
    const QColor pick1 = kPickColours[1];
    QTest::newRow("OK before any choice")
        << true << QStringList() << -1 << false << true << none << false << QPoint(0, -1);
    QTest::newRow("empty right after construction")
        << true << QStringList{"empty"} << -1 << false << false << kPlaceholderGround << false
        << QPoint(0, -1);
    QTest::newRow("featured pick after an empty start")
        << true << QStringList{"empty", "pick1"} << 1 << false << true << pick1 << false
        << QPoint(0, 1);
    QTest::newRow("featured pick")
        << true << QStringList{"pick1"} << 1 << false << true << pick1 << false << QPoint(0, 1);
    QTest::newRow("featured pick, then the local tab")
        << true << QStringList{"pick1", "local"} << 1 << false << true << pick1 << false
        << QPoint(0, 1);
    QTest::newRow("back to the featured tab with the local page empty")
        << true << QStringList{"pick1", "local", "featured"} << 1 << false << true << pick1 << false
        << QPoint(0, 1);
    QTest::newRow("local picture, then the featured tab")
        << true << QStringList{"pick1", "local", "load", "featured"} << -1 << true << true
        << kLocalColour << true << QPoint(0, -1);
    QTest::newRow("featured pick after a local picture")
        << true << QStringList{"local", "load", "featured", "pick0"} << 0 << false << true
        << kPickColours[0] << true << QPoint(0, 0);
    QTest::newRow("local picture, featured pick, back to the local tab")
        << true << QStringList{"local", "load", "featured", "pick0", "local"} << 0 << false << true
        << kPickColours[0] << false << QPoint(0, 0);
    QTest::newRow("local picture handed in while the featured tab shows")
        << true << QStringList{"load"} << -1 << true << true << kLocalColour << true
        << QPoint(0, -1);
    // The picture's size decides where the fitted window lies; none may make the page claim the
    // result when it is merely shown.
    for (const char *size : {"4000x3000", "3024x4032", "701x1203", "600x400"}) {
        QTest::addRow("picture handed in while the featured tab shows, pick, then the local tab, "
                      "%s",
                      size)
            << true
            << QStringList{QStringLiteral("load %1").arg(QLatin1String(size)), "pick1", "local"}
            << 1 << false << true << pick1 << false << QPoint(0, 1);
    }
    // A host's style may lay the view out otherwise than the page expects while it is hidden.
    QTest::newRow("picture handed in, pick, then the local tab in a view a pixel narrower")
        << true << QStringList{"load", "narrow", "pick1", "local"} << 1 << false << true << pick1
        << false << QPoint(0, 1);
    QTest::newRow("a null picture keeps the local one")
        << true << QStringList{"load", "null"} << -1 << true << true << kLocalColour << true
        << QPoint(0, -1);
    QTest::newRow("empty after a local picture")
        << true << QStringList{"load", "empty"} << -1 << false << false << kPlaceholderGround
        << false << QPoint(0, -1);
    QTest::newRow("local upload only")
        << false << QStringList() << -1 << false << true << none << false << QPoint(-2, -2);
    QTest::newRow("local upload only, with a picture")
        << false << QStringList{"load"} << -1 << true << true << kLocalColour << true
        << QPoint(-2, -2);
}

void TestConverLocalPageWidget::resultFollowsChoices()
{
    QFETCH(bool, isCover);
    QFETCH(QStringList, steps);
    QFETCH(int, featuredPick);
    QFETCH(bool, localResult);
    QFETCH(bool, okEnabled);
    QFETCH(QColor, preview);
    QFETCH(bool, pageLoaded);
    QFETCH(QPoint, selection);

    ShownPanel shown(isCover);
    QVERIFY(shown.loaded);
    ConverLocalPageWidget &panel = shown.panel;
    for (const QString &step : qAsConst(steps)) {
        if (step == QLatin1String("pick0"))
            shown.pick(0);
        else if (step == QLatin1String("pick1"))
            shown.pick(1);
        else if (step == QLatin1String("local"))
            shown.selectTab(1);
        else if (step == QLatin1String("featured"))
            shown.selectTab(0);
        else if (step.startsWith(QLatin1String("load")))
            panel.setLocalPixmal(solid(loadedSize(step), kLocalColour));
        else if (step == QLatin1String("narrow"))
            cropView(panel)->setFixedSize(336, 337);
        else if (step == QLatin1String("null"))
            panel.setLocalPixmal(QPixmap());
        else if (step == QLatin1String("empty"))
            panel.setDefImage();
    }

    // OK only reports, whatever the state.
    QSignalSpy ok(&panel, &ConverLocalPageWidget::clickBtnOk);
    QCOMPARE(okButton(panel)->isEnabled(), okEnabled);
    okButton(panel)->click();
    QCOMPARE(ok.count(), okEnabled ? 1 : 0);

    QPixmap picked = solid(QSize(1, 1), Qt::black);
    QUrl address(QStringLiteral("untouched:"));
    QCOMPARE(panel.getPixmapAndUrl(picked, address), featuredPick >= 0);
    if (featuredPick >= 0) {
        // As the grid delivered it: neither cropped nor scaled.
        QCOMPARE(picked.size(), QSize(160, 90));
        QVERIFY(near(centreColour(picked), kPickColours[featuredPick]));
        QCOMPARE(address.fileName(),
                 featuredPick == 0 ? QStringLiteral("a.png") : QStringLiteral("b.png"));
    } else {
        QCOMPARE(picked.size(), QSize(1, 1));
        QCOMPARE(address, QUrl(QStringLiteral("untouched:")));
    }

    const QPixmap finished = panel.getPixmap();
    QCOMPARE(finished.isNull(), !localResult);
    if (localResult) {
        QCOMPARE(finished.size(), QSize(300, 300));
        QVERIFY(near(centreColour(finished), kLocalColour));
    }

    const QPixmap shownPreview = panel.findChild<ImagePreviewLabel *>()->pixmap(Qt::ReturnByValue);
    QCOMPARE(shownPreview.isNull(), !preview.isValid());
    if (preview.isValid()) {
        const QColor centre = centreColour(shownPreview);
        QVERIFY2(near(centre, preview), qPrintable(centre.name(QColor::HexArgb)));
        // A tenth in from the corner: inside a cover's rounded square, outside an avatar's
        // circle.
        const QImage shape = shownPreview.toImage();
        const int inset = shape.width() / 10;
        QCOMPARE(qAlpha(shape.pixel(inset, inset)), isCover ? 255 : 0);
    }

    // The local page's own state: loaded pictures can be zoomed, the placeholder cannot.
    QCOMPARE(child<QSlider>(panel, "zoomSlider")->isEnabled(), pageLoaded);
    QCOMPARE(child<QPushButton>(panel, "uploadButton")->text(),
             qtTrId(pageLoaded ? "ID_UploadAgain" : "ID_Upload_Image"));

    if (selection == QPoint(-2, -2)) {
        QVERIFY(!panel.getIconGroupWidget());
        QCOMPARE(panel.findChild<QTabBar *>()->count(), 1);
    } else {
        int package = -2;
        int picture = -2;
        panel.getIconGroupWidget()->getCurrentSelected(package, picture);
        QCOMPARE(QPoint(package, picture), selection);
    }
}

void TestConverLocalPageWidget::featuredTitleFollowsPackageName_data()
{
    QTest::addColumn<bool>("withPackages");
    QTest::addColumn<QString>("finalTitle");

    QTest::newRow("named package") << true << "Nature";
    QTest::newRow("no packages") << false << qtTrId("ID_CoverLocalPage_FeaturedPhotos");
}

void TestConverLocalPageWidget::featuredTitleFollowsPackageName()
{
    QFETCH(bool, withPackages);
    QFETCH(QString, finalTitle);

    IconGroupWidget::setPackageDirectory(withPackages ? m_covers.path() : m_nothing.path());
    ConverLocalPageWidget panel(true);
    const QTabBar *tabs = panel.findChild<QTabBar *>();
    QCOMPARE(tabs->count(), 2);
    // The packages load off the GUI thread: no name is known yet.
    QCOMPARE(tabs->tabText(0), qtTrId("ID_CoverLocalPage_FeaturedPhotos"));
    QCOMPARE(tabs->tabText(1), qtTrId("ID_CoverLocalPageWidget_LocalUpload"));
    QSignalSpy finished(panel.getIconGroupWidget(), &IconGroupWidget::packagesLoadedFinished);
    // The grid loads once it is shown.
    panel.show();
    QVERIFY(finished.wait(10000));
    QCOMPARE(tabs->tabText(0), finalTitle);
    QCOMPARE(tabs->currentIndex(), 0);
}

void TestConverLocalPageWidget::shadowFollowsGridBottom()
{
    ShownPanel shown(true);
    QVERIFY(shown.loaded);
    ConverLocalPageWidget &panel = shown.panel;
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QWidget *grid = panel.getIconGroupWidget();
    QWidget *shadow = child<QWidget>(panel, "featuredShadow");

    // The grid's last 7 pixel rows, its full width.
    const auto gridBottom = [&] {
        const QPoint bottomLeft = grid->mapTo(&panel, QPoint(0, grid->height() - 1));
        return QRect(bottomLeft.x(), bottomLeft.y() - 6, grid->width(), 7);
    };
    QVERIFY(shadow->isVisible());
    QCOMPARE(shadow->geometry(), gridBottom());
    const QRect before = shadow->geometry();

    // A host that gives the panel more room.
    panel.setFixedSize(760, 600);
    QCOMPARE(shadow->geometry(), gridBottom());
    QVERIFY(shadow->geometry() != before);
    QVERIFY(shadow->isVisible());

    // Clicks on the grid's last rows reach the grid.
    QWidget *underStrip = panel.childAt(shadow->geometry().center());
    QVERIFY(underStrip && underStrip != shadow);
    QVERIFY(grid->isAncestorOf(underStrip));

    shown.selectTab(1);
    QVERIFY(!shadow->isVisible());
    shown.selectTab(0);
    QVERIFY(shadow->isVisible());
    QCOMPARE(shadow->geometry(), gridBottom());
}

void TestConverLocalPageWidget::manyPackagesLeaveTheGridItsRoom_data()
{
    QTest::addColumn<QString>("means"); // how the user brings the last chip into sight

    QTest::newRow("wheel") << "wheel";
    QTest::newRow("arrow keys") << "keys"; // each chip the focus reaches is picked
    // The picked chip scrolled out of sight, then Tab into the strip, which focuses it.
    QTest::newRow("tab to the picked chip") << "tab";
}

void TestConverLocalPageWidget::manyPackagesLeaveTheGridItsRoom()
{
    QFETCH(QString, means);
    constexpr int kPackages = 300;
    QTemporaryDir many;
    for (int p = 0; p < kPackages; ++p) {
        const QString package = many.filePath(QStringLiteral("p%1").arg(p, 3, 10, QChar('0')));
        QVERIFY(QDir().mkpath(package));
        QVERIFY(solid(QSize(160, 90), QColor::fromHsv(p, 200, 200)).save(package + "/a.png"));
        QFile manifest(package + QStringLiteral("/package.json"));
        QVERIFY(manifest.open(QIODevice::WriteOnly));
        manifest.write(QStringLiteral(R"({"name": "Package %1", "images": ["a.png"]})")
                           .arg(p)
                           .toUtf8());
    }
    IconGroupWidget::setPackageDirectory(many.path());
    ShownPanel shown(true);
    QVERIFY(shown.loaded);
    ConverLocalPageWidget &panel = shown.panel;
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    const IconGroupWidget *library = panel.getIconGroupWidget();
    QCOMPARE(CoverLibraryProbe::count(*library, "package_%1"), kPackages);
    QAbstractButton *first = CoverLibraryProbe::button(*library, "package_%1", 0);
    QAbstractButton *last = CoverLibraryProbe::button(*library, "package_%1", kPackages - 1);
    QWidget *strip = library->findChild<QWidget *>(QStringLiteral("packages"));
    const auto *area = library->findChild<QScrollArea *>();
    QVERIFY(strip && area);

    // The names take at most two rows; the grid keeps the room for a row of pictures and lies
    // inside the panel.
    const auto checkRoom = [&] {
        QVERIFY2(strip->height() < 3 * first->height(),
                 qPrintable(QString::number(strip->height())));
        const QAbstractButton *cover = CoverLibraryProbe::button(*library, "cover_%1", 0);
        QVERIFY(cover && cover->isVisible());
        QVERIFY2(area->viewport()->height() >= cover->height(),
                 qPrintable(QStringLiteral("%1 < %2")
                                .arg(area->viewport()->height())
                                .arg(cover->height())));
        const QRect grid(area->mapTo(&panel, QPoint()), area->size());
        QVERIFY(panel.rect().contains(grid));
    };
    // A notch over the strip's middle, as the window hands a wheel on: the widget under the
    // pointer is asked first, then each parent in turn until one takes it.
    const auto turnWheel = [&](int delta) {
        const QPoint at = strip->mapTo(&panel, strip->rect().center());
        for (QWidget *w = panel.childAt(at); w; w = w->parentWidget()) {
            const QPoint local = w->mapFrom(&panel, at);
            QWheelEvent wheel(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            wheel.ignore();
            QApplication::sendEvent(w, &wheel);
            if (wheel.isAccepted())
                return;
        }
    };
    // Down the rows while the focus moves, then right along the last one.
    const auto arrowToLast = [&] {
        first->setFocus(Qt::TabFocusReason);
        QWidget *before = nullptr;
        for (int press = 0; press < kPackages && QApplication::focusWidget() != before; ++press) {
            before = QApplication::focusWidget();
            QTest::keyClick(before, Qt::Key_Down);
        }
        for (int press = 0; press < 10 && QApplication::focusWidget() != last; ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    };

    checkRoom();
    QVERIFY(CoverLibraryProbe::clickAtPlace(first));
    QVERIFY(!CoverLibraryProbe::clickAtPlace(last)); // out of sight until scrolled to

    if (means == QLatin1String("wheel")) {
        for (int notch = 0; notch < kPackages && !CoverLibraryProbe::clickAtPlace(last); ++notch)
            turnWheel(-120);
    } else if (means == QLatin1String("keys")) {
        arrowToLast();
        QCOMPARE(QApplication::focusWidget(), last);
        QVERIFY(CoverLibraryProbe::clickAtPlace(last));
    } else {
        arrowToLast();
        QVERIFY(last->isChecked());
        for (int notch = 0; notch < kPackages; ++notch)
            turnWheel(120);
        // The top rows show again.
        QCOMPARE(panel.childAt(first->mapTo(&panel, first->rect().center())), first);
        CoverLibraryProbe::button(*library, "cover_%1", 0)->setFocus(Qt::TabFocusReason);
        // Backwards from the grid, past whatever lies between, into the strip.
        for (int press = 0; press < 10 && !strip->isAncestorOf(QApplication::focusWidget());
             ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), last);
        QVERIFY(CoverLibraryProbe::clickAtPlace(last));
    }
    QVERIFY(last->isChecked());
    QCOMPARE(library->getCurrentName(), QStringLiteral("Package %1").arg(kPackages - 1));
    checkRoom();
}

void TestConverLocalPageWidget::returnPressesFocusedButtonElseOk_data()
{
    QTest::addColumn<bool>("dialog"); // the host puts the panel into a dialog, else a window
    QTest::addColumn<bool>("isCover");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("focused"); // empty: no widget has the focus
    QTest::addColumn<QString>("pressed"); // "ok", "cancel", "file dialog" or "nothing"

    const char *cancel = "IM_WhiteBgBlackText_Button";
    const char *ok = "IM_GreenBgWhiteText_Button";
    // Return presses the focused button, as everywhere on the desktop.
    QTest::newRow("local upload beside featured, upload") << true << true << 1 << "uploadButton"
                                                          << "file dialog";
    QTest::newRow("local upload only, upload") << true << false << 0 << "uploadButton"
                                               << "file dialog";
    QTest::newRow("featured, Cancel") << true << true << 0 << cancel << "cancel";
    QTest::newRow("local upload only, Cancel") << true << false << 0 << cancel << "cancel";
    QTest::newRow("local upload only, OK") << true << false << 0 << ok << "ok";
    // Elsewhere in a host's dialog Return answers OK.
    QTest::newRow("featured, nothing focused") << true << true << 0 << ""
                                               << "ok";
    QTest::newRow("local upload beside featured, nothing focused") << true << true << 1 << ""
                                                                   << "ok";
    QTest::newRow("local upload only, crop view focused") << true << false << 0 << "localPageView"
                                                          << "ok";
    // A host's window has no default button: a focused one is pressed all the same.
    QTest::newRow("window, Cancel") << false << false << 0 << cancel << "cancel";
    QTest::newRow("window, upload") << false << false << 0 << "uploadButton"
                                    << "file dialog";
    QTest::newRow("window, nothing focused") << false << false << 0 << ""
                                             << "nothing";
}

void TestConverLocalPageWidget::returnPressesFocusedButtonElseOk()
{
    QFETCH(bool, dialog);
    QFETCH(bool, isCover);
    QFETCH(int, tab);
    QFETCH(QString, focused);
    QFETCH(QString, pressed);

    std::unique_ptr<QWidget> host(dialog ? new QDialog : new QWidget);
    auto *layout = new QVBoxLayout(host.get());
    auto *panel = new ConverLocalPageWidget(isCover);
    layout->addWidget(panel);
    host->show();
    host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(host.get()));
    clickTab(*panel, tab);
    QCoreApplication::processEvents();
    QVERIFY(okButton(*panel)->isEnabled());

    QSignalSpy ok(panel, &ConverLocalPageWidget::clickBtnOk);
    QSignalSpy cancel(panel, &ConverLocalPageWidget::clickBtnCancel);
    DialogSeen seen;
    QPointer<QTimer> answerer = answerFileDialog(QString(), &seen);
    QWidget *target = host.get();
    if (focused.isEmpty()) {
        // Shown, a dialog gives the focus to its first button, which Return would press.
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
    } else {
        target = child(*panel, focused.toLatin1().constData());
        target->setFocus();
        QVERIFY(target->hasFocus());
    }
    QTest::keyClick(target, Qt::Key_Return);
    if (pressed == QLatin1String("file dialog"))
        QTRY_VERIFY(seen.shown);
    delete answerer;

    QCOMPARE(seen.shown, pressed == QLatin1String("file dialog"));
    QCOMPARE(ok.count(), pressed == QLatin1String("ok") ? 1 : 0);
    QCOMPARE(cancel.count(), pressed == QLatin1String("cancel") ? 1 : 0);
}

void TestConverLocalPageWidget::borderFramesBothSides_data()
{
    addEveryPageRows();
}

void TestConverLocalPageWidget::borderFramesBothSides()
{
    QFETCH(bool, isCover);
    QFETCH(int, tab);

    ShownPanel shown(isCover);
    QVERIFY(shown.loaded);
    shown.selectTab(tab);
    // The panel's 1-pixel grey border, beside the tabs on the left and on the right alike: a
    // page that reaches the panel's edge would paint over it on one side only.
    const QImage panel = shown.panel.grab().toImage();
    const QColor border(0xE5, 0xE5, 0xE5);
    for (const int y : {60, 250, 450}) {
        QVERIFY2(near(panel.pixelColor(0, y), border, 3), qPrintable(QString::number(y)));
        QVERIFY2(near(panel.pixelColor(panel.width() - 1, y), border, 3),
                 qPrintable(panel.pixelColor(panel.width() - 1, y).name()));
    }
}

void TestConverLocalPageWidget::transparentLocalPictureComesOutWhite()
{
    ShownPanel shown(false);
    QImage picture(400, 400, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setBrush(Qt::blue);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(200, 200), 100, 100);
    painter.end();
    shown.panel.setLocalPixmal(QPixmap::fromImage(picture));

    const QImage finished = shown.panel.getPixmap().toImage();
    QCOMPARE(finished.size(), QSize(300, 300));
    QCOMPARE(finished.pixelColor(2, 2), QColor(Qt::white));
    QCOMPARE(finished.pixelColor(297, 297), QColor(Qt::white));
    QVERIFY(near(finished.pixelColor(150, 150), Qt::blue));
}

QTEST_MAIN(TestConverLocalPageWidget)
#include "tst_converlocalpagewidget.moc"
