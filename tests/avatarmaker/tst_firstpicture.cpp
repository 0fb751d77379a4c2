// A large JPEG opened in either panel shows first from a reduced decode; its full picture takes
// the reduced one's place without a visible change at the fit, and everything that needs more
// than the fit (a zoom step, OK, the host's reading of the result) gets the full picture. The
// panels sit in a host's dialog and open real files through their file dialog.

#include "converlocalpagewidget.h"
#include "imagepreviewlabel.h"
#include "makeavatarwidget.h"
#include "workerpool.h"

#include "modalanswers.h"
#include "panelprobe.h"
#include "picturebytes.h"
#include "testpictures.h"
#include "widgetprobe.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QMimeData>
#include <QDialog>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using TestPictures::smoothPicture;
using WidgetProbe::child;

enum Kind { AvatarMaker, CoverPicker };

// 2400 × 1600: both panels' windows need at most a quarter of it, a 600 × 400 first picture.
const QSize kPhoto(2400, 1600);
const QSize kFirst(600, 400);

QByteArray jpeg(const QSize &size)
{
    return PictureBytes::encoded(smoothPicture(size), "jpeg", 90);
}

// A panel in a host's own dialog, and what a test reaches of it.
struct Host
{
    std::unique_ptr<QDialog> dialog;
    QWidget *panel = nullptr;
    QGraphicsView *view = nullptr;
    QSlider *slider = nullptr;
    QAbstractButton *ok = nullptr;
    QAbstractButton *enlarge = nullptr;
    // The crop window: 296 × 296 in the avatar maker, 337 × 337 on the local page.
    int window = 0;
    std::function<QAbstractButton *()> openButton;
    std::function<QImage()> preview;
    std::function<QPixmap()> finished;

    QPixmap picture() const
    {
        for (QGraphicsItem *item : view->scene()->items()) {
            if (auto *pixmapItem = dynamic_cast<QGraphicsPixmapItem *>(item))
                return pixmapItem->pixmap();
        }
        return QPixmap();
    }
};

Host makeHost(Kind kind)
{
    Host host;
    host.dialog = std::make_unique<QDialog>();
    auto *layout = new QVBoxLayout(host.dialog.get());
    if (kind == AvatarMaker) {
        auto *panel = new MakeAvatarWidget(nullptr, SquareAvatar);
        host.panel = panel;
        host.view = child<QGraphicsView>(*panel, "graphicsView");
        host.slider = child<QSlider>(*panel, "horizontalSlider");
        host.ok = child<QPushButton>(*panel, "pushButton_ok");
        host.enlarge = child<QPushButton>(*panel, "pushButton_zoomout");
        host.window = 296;
        host.openButton = [panel] {
            return child<QPushButton>(*panel, PanelProbe::centrePage(*panel) == PanelProbe::CropPage
                                                  ? "pushButton_take"
                                                  : "pushButton_local");
        };
        host.preview = [panel] { return PanelProbe::labelPicture(*panel, "label_preview_large"); };
        host.finished = [panel] { return panel->getPixmap(); };
    } else {
        auto *panel = new ConverLocalPageWidget(false);
        host.panel = panel;
        host.view = child<QGraphicsView>(*panel, "localPageView");
        host.slider = child<QSlider>(*panel, "zoomSlider");
        host.ok = child<QPushButton>(*panel, "IM_GreenBgWhiteText_Button");
        host.enlarge = child<QAbstractButton>(*panel, "zoomOutButton");
        host.window = 337;
        host.openButton = [panel] { return child<QPushButton>(*panel, "uploadButton"); };
        host.preview = [panel] {
            return panel->findChild<ImagePreviewLabel *>()->pixmap(Qt::ReturnByValue).toImage();
        };
        host.finished = [panel] { return panel->getPixmap(); };
    }
    layout->addWidget(host.panel);
    host.dialog->show();
    if (!QTest::qWaitForWindowExposed(host.dialog.get()))
        qFatal("the host's dialog did not show");
    return host;
}

// Clicks @p button where the user would, once it is on screen and nothing covers it.
bool clickReachable(QAbstractButton *button)
{
    QWidget *window = button->window();
    const QPoint middle = button->mapTo(window, button->rect().center());
    if (!button->isVisible() || window->childAt(middle) != button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

bool open(Host &host, const QString &path)
{
    ModalAnswers::answerFileDialog(path);
    return clickReachable(host.openButton());
}

// What a panel shows once its full picture is in and @p act has been done to it: where a panel
// that had the same done before its full picture came must end.
struct Settled
{
    QTransform transform;
    QPointF middle;
    QImage finished;
    QImage preview;
};

QPointF viewMiddle(const Host &host)
{
    return host.view->mapToScene(host.view->viewport()->rect().center());
}

bool settle(Kind kind, const QString &path, const std::function<bool(Host &)> &act,
            Settled &settled)
{
    Host waited = makeHost(kind);
    const QSize full = QImageReader(path).size();
    if (!open(waited, path) ||
        !QTest::qWaitFor([&] { return waited.picture().size() == full; }) || !act(waited))
        return false;
    settled.transform = waited.view->transform();
    settled.middle = viewMiddle(waited);
    settled.finished = waited.finished().toImage();
    settled.preview = waited.preview();
    return true;
}

// Empty where the middle of @p host's view is within 2 pixels of @p expected; else both points.
QString middleMiss(const Host &host, const QPointF &expected)
{
    const QPointF middle = viewMiddle(host);
    if ((middle - expected).manhattanLength() <= 2)
        return QString();
    return QStringLiteral("%1, %2 for %3, %4")
        .arg(middle.x())
        .arg(middle.y())
        .arg(expected.x())
        .arg(expected.y());
}

// The largest difference of any premultiplied channel: what shows over any ground. A preview's
// antialiased corners are nearly transparent, where unpremultiplied colours differ widely for
// the same sight.
int seenDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (x.size() != y.size())
        return 256;
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            for (const int shift : {0, 8, 16, 24})
                worst = std::max(worst,
                                 qAbs(int((p[column] >> shift) & 0xFF) - int((q[column] >> shift) & 0xFF)));
        }
    }
    return worst;
}

QString kindName(Kind kind)
{
    return kind == AvatarMaker ? QStringLiteral("avatar maker") : QStringLiteral("cover picker");
}

} // namespace

class TestFirstPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void fullPictureReplacesTheFirstUnseen_data();
    void fullPictureReplacesTheFirstUnseen();
    void okRightAfterOpeningGivesTheFullResult_data();
    void okRightAfterOpeningGivesTheFullResult();
    void zoomRightAfterOpeningHasFullDetail_data();
    void zoomRightAfterOpeningHasFullDetail();
    void turnBeforeTheFullPictureStays_data();
    void turnBeforeTheFullPictureStays();
    void refusedFullLoadLeavesThePanelAsItWas_data();
    void refusedFullLoadLeavesThePanelAsItWas();
    void noStalePictureAfterThePanelMovesOn_data();
    void noStalePictureAfterThePanelMovesOn();

private:
    void addKinds();

    QTemporaryDir m_dir;
    QString m_photo;
};

void TestFirstPicture::initTestCase()
{
    m_photo = PictureBytes::savedBytes(m_dir, QStringLiteral("photo.jpg"), jpeg(kPhoto));
}

void TestFirstPicture::cleanup()
{
    // A full load still running belongs to a panel of this test: none may reach the next one.
    QVERIFY(WorkerPool::instance()->waitForDone(10000));
    QCoreApplication::processEvents();
}

void TestFirstPicture::addKinds()
{
    QTest::addColumn<int>("kind");
    for (const Kind kind : {AvatarMaker, CoverPicker})
        QTest::newRow(qPrintable(kindName(kind))) << int(kind);
}

void TestFirstPicture::fullPictureReplacesTheFirstUnseen_data()
{
    addKinds();
}

void TestFirstPicture::fullPictureReplacesTheFirstUnseen()
{
    QFETCH(int, kind);
    Host host = makeHost(Kind(kind));
    QVERIFY(open(host, m_photo));
    // Straight after the dialog: the first picture, its window and previews.
    QCOMPARE(host.picture().size(), kFirst);
    const QImage firstPreview = host.preview();
    const QImage firstWindow = host.view->viewport()->grab().toImage();
    QVERIFY(!firstPreview.isNull());

    QTRY_COMPARE(host.picture().size(), kPhoto);
    QCOMPARE(host.slider->value(), host.slider->minimum());
    QCOMPARE(host.view->transform().m11(), host.window / 1600.0);
    const int previewChange = seenDifference(firstPreview, host.preview());
    const int windowChange = seenDifference(firstWindow, host.view->viewport()->grab().toImage());
    QVERIFY2(previewChange <= 3, qPrintable(QString::number(previewChange)));
    // The window draws each picture's own pixels, and the two decodes of one file round their
    // sums apart by a level or two; here and there that adds to 4, which no eye sees.
    QVERIFY2(windowChange <= 6, qPrintable(QString::number(windowChange)));
}

void TestFirstPicture::okRightAfterOpeningGivesTheFullResult_data()
{
    addKinds();
}

void TestFirstPicture::okRightAfterOpeningGivesTheFullResult()
{
    QFETCH(int, kind);
    // What a panel gives once its full picture is in, as the result must be.
    Settled expected;
    QVERIFY(settle(Kind(kind), m_photo, [](Host &) { return true; }, expected));

    Host host = makeHost(Kind(kind));
    QSize pictureAtOk;
    QImage result;
    // The host reads the result in its handler of OK, as hosts do.
    QSignalSpy okSpy(host.panel, SIGNAL(clickBtnOk()));
    QMetaObject::Connection reading;
    if (kind == AvatarMaker) {
        reading = connect(static_cast<MakeAvatarWidget *>(host.panel), &MakeAvatarWidget::clickBtnOk,
                          [&] {
                              pictureAtOk = host.picture().size();
                              result = host.finished().toImage();
                          });
    } else {
        reading = connect(static_cast<ConverLocalPageWidget *>(host.panel),
                          &ConverLocalPageWidget::clickBtnOk, [&] {
                              pictureAtOk = host.picture().size();
                              result = host.finished().toImage();
                          });
    }
    QVERIFY(open(host, m_photo));
    QCOMPARE(host.picture().size(), kFirst);
    QVERIFY(clickReachable(host.ok));
    QCOMPARE(okSpy.count(), 1);
    QCOMPARE(pictureAtOk, kPhoto);
    const int change = seenDifference(result, expected.finished);
    QVERIFY2(change <= 3, qPrintable(QString::number(change)));
    disconnect(reading);
}

void TestFirstPicture::zoomRightAfterOpeningHasFullDetail_data()
{
    addKinds();
}

void TestFirstPicture::zoomRightAfterOpeningHasFullDetail()
{
    QFETCH(int, kind);
    // A step up from the fit once the full picture is in, as the zoom must be.
    Settled expected;
    QVERIFY(settle(Kind(kind), m_photo, [](Host &waited) { return clickReachable(waited.enlarge); },
                   expected));

    Host host = makeHost(Kind(kind));
    QVERIFY(open(host, m_photo));
    QCOMPARE(host.picture().size(), kFirst);
    QVERIFY(clickReachable(host.enlarge));
    // No event loop has run: the zoom itself waited for the full picture.
    QCOMPARE(host.picture().size(), kPhoto);
    QCOMPARE(host.slider->value(), host.slider->minimum() + 1);
    QVERIFY(qAbs(host.view->transform().m11() - (host.window / 1600.0 + 0.05)) < 1e-9);
    const QString miss = middleMiss(host, expected.middle);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));
    const int change = seenDifference(host.finished().toImage(), expected.finished);
    QVERIFY2(change <= 3, qPrintable(QString::number(change)));
}

void TestFirstPicture::turnBeforeTheFullPictureStays_data()
{
    addKinds();
}

void TestFirstPicture::turnBeforeTheFullPictureStays()
{
    QFETCH(int, kind);
    // A turn once the full picture is in, as a turn made before it must end.
    Settled expected;
    QVERIFY(settle(
        Kind(kind), m_photo,
        [](Host &waited) {
            waited.view->setFocus();
            QTest::keyClick(waited.view, Qt::Key_R);
            return true;
        },
        expected));

    Host host = makeHost(Kind(kind));
    QVERIFY(open(host, m_photo));
    QCOMPARE(host.picture().size(), kFirst);
    host.view->setFocus();
    QTest::keyClick(host.view, Qt::Key_R);
    QTRY_COMPARE(host.picture().size(), kPhoto);
    QCOMPARE(host.view->transform(), expected.transform);
    const QString miss = middleMiss(host, expected.middle);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));
    const int change = seenDifference(host.finished().toImage(), expected.finished);
    QVERIFY2(change <= 3, qPrintable(QString::number(change)));
    const int previewChange = seenDifference(host.preview(), expected.preview);
    QVERIFY2(previewChange <= 3, qPrintable(QString::number(previewChange)));
}

void TestFirstPicture::refusedFullLoadLeavesThePanelAsItWas_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("earlier");
    for (const Kind kind : {AvatarMaker, CoverPicker}) {
        QTest::addRow("%s, empty", qPrintable(kindName(kind))) << int(kind) << false;
        QTest::addRow("%s, over an earlier picture", qPrintable(kindName(kind))) << int(kind)
                                                                               << true;
    }
}

void TestFirstPicture::refusedFullLoadLeavesThePanelAsItWas()
{
    QFETCH(int, kind);
    QFETCH(bool, earlier);
    // Cut short: Qt's reader fills the missing part in, the host's loader refuses the file.
    const QByteArray whole = jpeg(kPhoto);
    const QString cut = PictureBytes::savedBytes(m_dir, QStringLiteral("cut.jpg"),
                                                 whole.left(whole.size() * 6 / 10));
    Host host = makeHost(Kind(kind));
    if (earlier) {
        const QString png = TestPictures::savedPicture(m_dir, QStringLiteral("earlier.png"),
                                                       smoothPicture(QSize(900, 600)));
        QVERIFY(open(host, png));
        QCOMPARE(host.picture().size(), QSize(900, 600));
        QVERIFY(clickReachable(host.enlarge));
        host.view->centerOn(300, 200);
        // The previews follow a scroll once the event loop runs.
        QCoreApplication::processEvents();
    }
    const QImage picture = host.picture().toImage();
    const QImage preview = host.preview();
    const QTransform transform = host.view->transform();
    const QPointF middle = host.view->mapToScene(host.view->viewport()->rect().center());
    const int slider = host.slider->value();
    const bool okEnabled = host.ok->isEnabled();
    const QString openText = host.openButton()->text();

    ModalAnswers::WarningSeen warning;
    ModalAnswers::answerWarning(&warning);
    QTest::ignoreMessage(QtWarningMsg, "Corrupt JPEG data: premature end of data segment");
    QVERIFY(open(host, cut));
    QCOMPARE(host.picture().size(), kFirst);
    QTRY_COMPARE(warning.text, qtTrId("ID_InvalidImage"));

    QCOMPARE(host.picture().toImage(), picture);
    QCOMPARE(host.preview(), preview);
    QCOMPARE(host.slider->value(), slider);
    if (earlier) {
        // Where the view stood matters only where it shows a picture.
        QCOMPARE(host.view->transform(), transform);
        QCOMPARE(host.view->mapToScene(host.view->viewport()->rect().center()), middle);
    }
    QCOMPARE(host.ok->isEnabled(), okEnabled);
    QCOMPARE(host.openButton()->text(), openText);
    QCOMPARE(host.finished().isNull(), !earlier);
}

void TestFirstPicture::noStalePictureAfterThePanelMovesOn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("then");
    for (const Kind kind : {AvatarMaker, CoverPicker}) {
        for (const char *then : {"closes", "takes a newer picture", "opens another photo"})
            QTest::addRow("%s %s", qPrintable(kindName(kind)), then) << int(kind) << then;
    }
}

void TestFirstPicture::noStalePictureAfterThePanelMovesOn()
{
    QFETCH(int, kind);
    QFETCH(QString, then);
    Host host = makeHost(Kind(kind));
    const QImage small = smoothPicture(QSize(900, 600));
    if (then == QLatin1String("takes a newer picture") && kind == AvatarMaker) {
        // Ready to paste before the photo opens: nothing may run the event loop in between.
        auto *mime = new QMimeData;
        mime->setImageData(small);
        QGuiApplication::clipboard()->setMimeData(mime);
        host.dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(host.dialog.get()));
    }
    QVERIFY(open(host, m_photo));
    QCOMPARE(host.picture().size(), kFirst);
    if (then == QLatin1String("closes")) {
        // The host destroys its dialog while the full load runs on.
        host.dialog.reset();
        QVERIFY(WorkerPool::instance()->waitForDone(10000));
        QCoreApplication::processEvents();
        return;
    }
    QSize newer = small.size();
    if (then == QLatin1String("opens another photo")) {
        newer = QSize(3200, 2400);
        QVERIFY(open(host, PictureBytes::savedBytes(m_dir, QStringLiteral("other.jpg"),
                                                    jpeg(newer))));
    } else if (kind == AvatarMaker) {
        // Pasted while the photo's full load is still on its way.
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : host.view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(host.picture().size(), newer);
    } else {
        // A host's preset, also before the full load is in.
        static_cast<ConverLocalPageWidget *>(host.panel)->setLocalPixmal(QPixmap::fromImage(small));
        QCOMPARE(host.picture().size(), newer);
    }
    QTRY_COMPARE(host.picture().size(), newer);
    // The first photo's load has ended, and whatever it posted has been delivered.
    QVERIFY(WorkerPool::instance()->waitForDone(10000));
    QCoreApplication::processEvents();
    QCOMPARE(host.picture().size(), newer);
}

QTEST_MAIN(TestFirstPicture)
#include "tst_firstpicture.moc"
