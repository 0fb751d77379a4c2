// A picture pasted or dropped onto the avatar maker: it takes the local picture's way, with its
// loader, refusals, warning and remembered upload path, in the steps that offer a local
// picture, and nowhere else, where the host's own paste shortcut works as ever. The cover
// picker's local page takes no drops.

#include "converlocalpagewidget.h"
#include "makeavatarwidget.h"

#include "dragprobe.h"
#include "modalanswers.h"
#include "panelprobe.h"
#include "picturebytes.h"
#include "testlibrary.h"
#include "testpictures.h"

#include <icongroupwidget.h>
#include <zibsettings.h>

#include <QClipboard>
#include <QDialog>
#include <QGraphicsView>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

using namespace ModalAnswers;
using namespace PanelProbe;
using namespace TestPictures;

enum class Way { Paste, Drop };

// What the user offers the panel, and whether it is a picture, a file that is none, or no
// picture at all.
enum class Offer {
    PictureFile,     // a link to a picture file, as a file manager drags it
    PictureFileText, // a "file:" address copied as text
    PicturePathText, // a plain path copied as text
    PictureData,     // a decoded picture, as a program copies one
    PictureBytes,    // an encoded picture under its type
    TextFile,        // a link to a file that is no picture
    HugeBytes,       // picture bytes declaring a size the loader refuses before decoding
    Folder,          // a link to a folder
    Text,            // words
    MissingFileText, // the address of a file that is not there
    // Relative addresses of the picture file, which lies in the working folder: they name no
    // file of the program that sent them.
    RelativePathText,
    RelativeFileText, // "file:" and the relative path, as text
    RelativeFile,     // the same as a link
};

// How a test walks the panel to the step it offers a picture in.
enum class Reach { Open, CameraError, Library, LocalCrop, Snapshot };

const std::map<QString, QString> kOneCamera = {{QStringLiteral("cam-a"), QStringLiteral("Front")}};

// The picture offered: its size tells it from the one already in the crop view.
const QSize kOfferedSize(640, 400);

} // namespace

Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(Offer)
Q_DECLARE_METATYPE(Reach)

class TestPictureDrop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void offeredPicture_data();
    void offeredPicture();
    void onlyStepsOfferingLocalPictures_data();
    void onlyStepsOfferingLocalPictures();
    void dropIsTakenAsCopy();
    void queuedDropAfterStepChange_data();
    void queuedDropAfterStepChange();
    void pasteBesideHostPasteShortcut_data();
    void pasteBesideHostPasteShortcut();
    void coverPickerIgnoresDrops();

private:
    // Walks @p panel of @p type to the step @p reach names; false where it did not come.
    bool walk(MakeAvatarWidget &panel, Reach reach);
    // Fills @p mime with @p offer; the path of the file it names, if any.
    QString fill(QMimeData &mime, Offer offer);
    // Offers @p mime to @p panel @p way; for a drop, whether the drag showed it can be dropped.
    bool offer(MakeAvatarWidget &panel, Way way, const QMimeData &mime);

    QTemporaryDir m_dir;
    QString m_previousPath;
};

void TestPictureDrop::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // The offered files lie in the working folder, where a relative address would find them.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    // A library of one cover, which the cover library step can be entered with.
    const QString library = TestLibrary::plainLibrary(m_dir, 1);
    QVERIFY(!library.isEmpty());
    IconGroupWidget::setPackageDirectory(library);
}

void TestPictureDrop::init()
{
    // Something to tell a remembered offer from none: a file the user chose earlier.
    m_previousPath =
        savedPicture(m_dir, QStringLiteral("earlier.png"), QImage(8, 8, QImage::Format_RGB32));
    ZibSettings::instance()->setUploadFilesPath(m_previousPath);
    QGuiApplication::clipboard()->clear();
}

void TestPictureDrop::cleanup()
{
    ZibCamera::setVirtualDevices({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

QString TestPictureDrop::fill(QMimeData &mime, Offer offer)
{
    const QImage picture = regionsPicture(kOfferedSize);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG");
    const QString picturePath = savedPicture(m_dir, QStringLiteral("offered.png"), picture);
    switch (offer) {
    case Offer::PictureFile:
        mime.setUrls({QUrl::fromLocalFile(picturePath)});
        return picturePath;
    case Offer::PictureFileText:
        mime.setText(QUrl::fromLocalFile(picturePath).toString() + QLatin1Char('\n'));
        return picturePath;
    case Offer::PicturePathText:
        mime.setText(picturePath);
        return picturePath;
    case Offer::PictureData:
        mime.setImageData(picture);
        return {};
    case Offer::PictureBytes:
        mime.setData(QStringLiteral("image/png"), png.data());
        return {};
    case Offer::TextFile: {
        const QString path =
            PictureBytes::savedBytes(m_dir, QStringLiteral("notes.png"), "just words\n");
        mime.setUrls({QUrl::fromLocalFile(path)});
        return path;
    }
    case Offer::HugeBytes:
        mime.setData(QStringLiteral("image/png"), PictureBytes::pngHeaderOnly(100000, 100000));
        return {};
    case Offer::Folder:
        mime.setUrls({QUrl::fromLocalFile(m_dir.path())});
        return {};
    case Offer::Text:
        mime.setText(QStringLiteral("a nice picture"));
        return {};
    case Offer::MissingFileText:
        mime.setText(m_dir.filePath(QStringLiteral("gone.png")));
        return {};
    case Offer::RelativePathText:
        mime.setText(QStringLiteral("offered.png"));
        return {};
    case Offer::RelativeFileText:
        mime.setText(QStringLiteral("file:offered.png"));
        return {};
    case Offer::RelativeFile:
        mime.setUrls({QUrl(QStringLiteral("file:offered.png"))});
        return {};
    }
    return {};
}

bool TestPictureDrop::walk(MakeAvatarWidget &panel, Reach reach)
{
    switch (reach) {
    case Reach::Open:
        return true;
    case Reach::CameraError:
        ZibCamera::setVirtualDevices({});
        child<QPushButton>(panel, "pushButton_camera")->click();
        return centrePage(panel) == ErrorPage;
    case Reach::Library:
        if (!QTest::qWaitFor(
                [&] { return child<IconGroupWidget>(panel, "pIconGroupWidget")->isLoaded(); }))
            return false;
        child<QPushButton>(panel, "pushButton_CoverLibrary")->click();
        return centrePage(panel) == LibraryPage;
    case Reach::LocalCrop:
        openLocal(panel, savedPicture(m_dir, QStringLiteral("first.png"),
                                      regionsPicture(QSize(300, 500))));
        ZibSettings::instance()->setUploadFilesPath(m_previousPath);
        return centrePage(panel) == CropPage;
    case Reach::Snapshot: {
        ZibCamera::setVirtualDevices(kOneCamera);
        child<QPushButton>(panel, "pushButton_camera")->click();
        auto *snapshot = child<QPushButton>(panel, "pushButton_retake");
        if (!QTest::qWaitFor([&] { return snapshot->isEnabled(); }))
            return false;
        snapshot->click();
        return centrePage(panel) == CropPage;
    }
    }
    return false;
}

bool TestPictureDrop::offer(MakeAvatarWidget &panel, Way way, const QMimeData &mime)
{
    if (way == Way::Drop) {
        // Dropped where the user sees the picture go: on the crop view where it shows, on the
        // panel elsewhere.
        QWidget *over = &panel;
        if (cropView(panel)->isVisible())
            over = cropView(panel);
        const DragProbe::Outcome outcome = DragProbe::dragAndDrop(over, mime);
        // A drop is taken once the drag's source has been let go.
        QCoreApplication::processEvents();
        return outcome.entered && outcome.dropped;
    }
    // The clipboard takes the data over; a copy goes there.
    auto *copy = new QMimeData;
    for (const QString &format : mime.formats())
        copy->setData(format, mime.data(format));
    if (mime.hasImage())
        copy->setImageData(mime.imageData());
    QGuiApplication::clipboard()->setMimeData(copy);
    panel.activateWindow();
    if (!QTest::qWaitForWindowActive(&panel))
        qFatal("the panel never became the active window");
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &panel, Qt::Key_V,
                    Qt::ControlModifier);
    return true;
}

void TestPictureDrop::offeredPicture_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<Offer>("what");
    QTest::addColumn<bool>("fromCrop");
    QTest::addColumn<bool>("isPicture");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<bool>("remembered");

    for (const Way way : {Way::Paste, Way::Drop}) {
        const char *how = way == Way::Paste ? "paste" : "drop";
        QTest::addRow("%s a picture file", how)
            << way << Offer::PictureFile << false << true << false << true;
        QTest::addRow("%s a picture's file address, from the crop step", how)
            << way << Offer::PictureFileText << true << true << false << true;
        QTest::addRow("%s a picture's path", how)
            << way << Offer::PicturePathText << false << true << false << true;
        QTest::addRow("%s picture data", how)
            << way << Offer::PictureData << false << true << false << false;
        QTest::addRow("%s encoded picture data, from the crop step", how)
            << way << Offer::PictureBytes << true << true << false << false;
        // Refused by the loader as a chosen file is: warned, state kept; a file is remembered
        // all the same, as the dialog remembers it.
        QTest::addRow("%s a file that is no picture, from the crop step", how)
            << way << Offer::TextFile << true << false << true << true;
        QTest::addRow("%s picture data of 100000 x 100000", how)
            << way << Offer::HugeBytes << true << false << true << false;
        // No picture offered: no drop cursor, no warning, nothing remembered.
        QTest::addRow("%s a folder", how)
            << way << Offer::Folder << false << false << false << false;
        QTest::addRow("%s a text, from the crop step", how)
            << way << Offer::Text << true << false << false << false;
        QTest::addRow("%s the address of a missing file", how)
            << way << Offer::MissingFileText << false << false << false << false;
        QTest::addRow("%s a relative path", how)
            << way << Offer::RelativePathText << false << false << false << false;
        QTest::addRow("%s a relative file address", how)
            << way << Offer::RelativeFileText << true << false << false << false;
        QTest::addRow("%s a relative file link", how)
            << way << Offer::RelativeFile << false << false << false << false;
    }
}

void TestPictureDrop::offeredPicture()
{
    QFETCH(Way, way);
    QFETCH(Offer, what);
    QFETCH(bool, fromCrop);
    QFETCH(bool, isPicture);
    QFETCH(bool, warned);
    QFETCH(bool, remembered);

    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    if (fromCrop) {
        openLocal(panel, savedPicture(m_dir, QStringLiteral("first.png"),
                                      regionsPicture(QSize(300, 500))));
        child<QSlider>(panel, "horizontalSlider")->setValue(4);
        ZibSettings::instance()->setUploadFilesPath(m_previousPath);
    }
    const int pageBefore = centrePage(panel);
    const QRectF sceneBefore = cropView(panel)->sceneRect();
    const QImage finishedBefore = panel.getPixmap().toImage();

    QMimeData mime;
    const QString offeredPath = fill(mime, what);
    WarningSeen warning;
    QPointer<QTimer> warningWatch = answerModal<ZibMessageBox>([&warning](ZibMessageBox *box) {
        warning.text = box->text();
        box->findChildren<QPushButton *>().first()->click();
    });
    const bool accepted = offer(panel, way, mime);
    if (warned)
        QTRY_VERIFY(!warning.text.isEmpty());
    else
        delete warningWatch.data();

    if (way == Way::Drop) {
        // Anything that offers a picture (a file to read, or data) can be dropped; the rest
        // shows the forbidden cursor.
        const bool offered = isPicture || warned;
        QCOMPARE(accepted, offered);
    }
    QCOMPARE(warning.text, warned ? qtTrId("ID_InvalidImage") : QString());
    QCOMPARE(ZibSettings::instance()->getUploadFilesPath(),
             remembered ? offeredPath : m_previousPath);
    if (!isPicture) {
        QCOMPARE(centrePage(panel), pageBefore);
        QCOMPARE(cropView(panel)->sceneRect(), sceneBefore);
        QCOMPARE(panel.getPixmap().toImage(), finishedBefore);
        return;
    }
    // Taken as a picture from the dialog is: the crop step, fitted (296 ÷ 400), the zoom
    // started again, and the host gets its middle.
    QCOMPARE(centrePage(panel), int(CropPage));
    QCOMPARE(cropView(panel)->sceneRect(), QRectF(QPointF(0, 0), QSizeF(kOfferedSize)));
    QVERIFY(qFuzzyCompare(cropView(panel)->transform().m11(), 296.0 / 400));
    QCOMPARE(child<QSlider>(panel, "horizontalSlider")->value(), 0);
    const QImage finished = panel.getPixmap().toImage();
    const int difference =
        maxDifference(finished, expectedFinished(regionsPicture(kOfferedSize),
                                                 QRect(119, 0, 403, 400), QSize(300, 300)));
    QVERIFY2(difference <= 3, qPrintable(QString::number(difference)));
}

void TestPictureDrop::onlyStepsOfferingLocalPictures_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("button"); // pressed to reach the step, if any
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("takes");

    for (const Way way : {Way::Paste, Way::Drop}) {
        const char *how = way == Way::Paste ? "paste" : "drop";
        QTest::addRow("%s on the avatar start page", how)
            << way << int(CircleAvatar) << QString() << int(StartPage) << true;
        QTest::addRow("%s on the cover start page", how)
            << way << int(SquareCover) << QString() << int(CoverStartPage) << true;
        QTest::addRow("%s on the 16:9 cover crop", how)
            << way << int(WideCover) << QString() << int(CropPage) << true;
        QTest::addRow("%s on the camera error page", how)
            << way << int(SquareAvatar) << QStringLiteral("pushButton_camera") << int(ErrorPage)
            << false;
        QTest::addRow("%s on the cover library", how)
            << way << int(SquareCover) << QStringLiteral("pushButton_CoverLibrary")
            << int(LibraryPage) << false;
    }
}

void TestPictureDrop::onlyStepsOfferingLocalPictures()
{
    QFETCH(Way, way);
    QFETCH(int, type);
    QFETCH(QString, button);
    QFETCH(int, page);
    QFETCH(bool, takes);

    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTRY_VERIFY(child<IconGroupWidget>(panel, "pIconGroupWidget")->isLoaded());
    if (!button.isEmpty())
        child<QPushButton>(panel, button.toLatin1().constData())->click();
    QCOMPARE(centrePage(panel), page);

    QMimeData mime;
    const QString path = fill(mime, Offer::PictureFile);
    QCOMPARE(offer(panel, way, mime), takes || way == Way::Paste);
    // The 16:9 cover takes it in place, other start pages in the local picture's crop step.
    QCOMPARE(centrePage(panel), takes ? int(CropPage) : page);
    QCOMPARE(cropView(panel)->sceneRect() == QRectF(QPointF(0, 0), QSizeF(kOfferedSize)), takes);
    QCOMPARE(panel.getPixmap().size(), !takes              ? QSize(0, 0)
                                       : type == WideCover ? QSize(320, 180)
                                                           : QSize(300, 300));
    QCOMPARE(ZibSettings::instance()->getUploadFilesPath(), takes ? path : m_previousPath);
}

void TestPictureDrop::dropIsTakenAsCopy()
{
    MakeAvatarWidget panel(nullptr, SquareAvatar);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QMimeData mime;
    fill(mime, Offer::PictureFile);

    // A source that would only move its file away is refused: the panel merely reads it.
    const DragProbe::Outcome moveOnly = DragProbe::dragAndDrop(&panel, mime, Qt::MoveAction);
    QVERIFY(!moveOnly.entered);
    QCOMPARE(centrePage(panel), int(StartPage));

    const DragProbe::Outcome outcome = DragProbe::dragAndDrop(&panel, mime);
    QVERIFY(outcome.dropped);
    QCOMPARE(outcome.action, Qt::CopyAction);
    QTRY_COMPARE(centrePage(panel), int(CropPage));
}

void TestPictureDrop::queuedDropAfterStepChange_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Reach>("reach");
    QTest::addColumn<QString>("button"); // pressed before the drop is taken
    QTest::addColumn<int>("page");       // where that leads
    QTest::addColumn<bool>("takes");

    QTest::newRow("start, then the camera error page")
        << int(SquareAvatar) << Reach::Open << QStringLiteral("pushButton_camera") << int(ErrorPage)
        << false;
    QTest::newRow("cover start, then the library")
        << int(SquareCover) << Reach::Open << QStringLiteral("pushButton_CoverLibrary")
        << int(LibraryPage) << false;
    QTest::newRow("local crop, then back to the start")
        << int(SquareAvatar) << Reach::LocalCrop << QStringLiteral("pushButton_back")
        << int(StartPage) << true;
}

void TestPictureDrop::queuedDropAfterStepChange()
{
    QFETCH(int, type);
    QFETCH(Reach, reach);
    QFETCH(QString, button);
    QFETCH(int, page);
    QFETCH(bool, takes);

    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTRY_VERIFY(child<IconGroupWidget>(panel, "pIconGroupWidget")->isLoaded());
    QVERIFY(walk(panel, reach));
    QMimeData mime;
    const QString path = fill(mime, Offer::PictureFile);
    // Accepted where the panel stands; the picture is read once the drag's source is let go.
    QVERIFY(DragProbe::dragAndDrop(&panel, mime).dropped);
    // Before that, the user has gone on: a step that takes no picture refuses it then.
    ZibCamera::setVirtualDevices({});
    child<QPushButton>(panel, button.toLatin1().constData())->click();
    QCOMPARE(centrePage(panel), page);
    QCoreApplication::processEvents();

    QCOMPARE(centrePage(panel), takes ? int(CropPage) : page);
    QCOMPARE(cropView(panel)->sceneRect() == QRectF(QPointF(0, 0), QSizeF(kOfferedSize)), takes);
    QCOMPARE(ZibSettings::instance()->getUploadFilesPath(), takes ? path : m_previousPath);
}

void TestPictureDrop::pasteBesideHostPasteShortcut_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Reach>("reach");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QKeySequence>("paste");
    QTest::addColumn<bool>("takes"); // the panel takes the picture; else the host pastes

    const struct
    {
        const char *name;
        AvatarType type;
        Reach reach;
        const char *focused;
        bool takes;
    } steps[] = {
        {"avatar start", SquareAvatar, Reach::Open, "pushButton_local", true},
        {"local crop", SquareAvatar, Reach::LocalCrop, "graphicsView", true},
        {"cover start", SquareCover, Reach::Open, "pushButton_CoverLibrary", true},
        {"16:9 cover crop", WideCover, Reach::Open, "graphicsView", true},
        {"camera error", SquareAvatar, Reach::CameraError, "pushButton_error", false},
        {"snapshot crop", CircleAvatar, Reach::Snapshot, "graphicsView", false},
        {"cover library", SquareCover, Reach::Library, "pushButton_back", false},
    };
    // Every key the platform pastes with.
    const QList<QKeySequence> pastes = QKeySequence::keyBindings(QKeySequence::Paste);
    QVERIFY(!pastes.isEmpty());
    for (const auto &step : steps) {
        for (const QKeySequence &paste : pastes) {
            QTest::addRow("%s, %s", step.name, qPrintable(paste.toString()))
                << int(step.type) << step.reach << QString::fromLatin1(step.focused) << paste
                << step.takes;
        }
    }
}

void TestPictureDrop::pasteBesideHostPasteShortcut()
{
    QFETCH(int, type);
    QFETCH(Reach, reach);
    QFETCH(QString, focused);
    QFETCH(QKeySequence, paste);
    QFETCH(bool, takes);

    // The host's dialog, whose own paste works across its whole window.
    QDialog host;
    auto *layout = new QVBoxLayout(&host);
    auto *panel = new MakeAvatarWidget(nullptr, AvatarType(type));
    layout->addWidget(panel);
    QShortcut hostPaste(paste, &host);
    QSignalSpy pasted(&hostPaste, &QShortcut::activated);
    QSignalSpy ambiguous(&hostPaste, &QShortcut::activatedAmbiguously);
    host.show();
    QVERIFY(walk(*panel, reach));
    // Active again once the file dialog that opened the first picture has closed.
    host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host));
    const int pageBefore = centrePage(*panel);
    const QRectF sceneBefore = cropView(*panel)->sceneRect();
    QWidget *focus = child(*panel, focused.toLatin1().constData());
    focus->setFocus();
    QVERIFY(focus->hasFocus());

    // Pasted twice, another picture each time: Qt would answer a second shortcut of the same
    // keys with neither, on every other press.
    const QSize sizes[] = {kOfferedSize, QSize(500, 300)};
    for (const QSize &size : sizes) {
        auto *mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(
            savedPicture(m_dir, QStringLiteral("pasted.png"), regionsPicture(size)))});
        QGuiApplication::clipboard()->setMimeData(mime);
        QTest::keySequence(focus, paste);
        QCOMPARE(ambiguous.count(), 0);
        if (!takes)
            continue;
        QCOMPARE(centrePage(*panel), int(CropPage));
        QCOMPARE(cropView(*panel)->sceneRect(), QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QCOMPARE(pasted.count(), takes ? 0 : 2);
    if (!takes) {
        QCOMPARE(centrePage(*panel), pageBefore);
        QCOMPARE(cropView(*panel)->sceneRect(), sceneBefore);
        QCOMPARE(ZibSettings::instance()->getUploadFilesPath(), m_previousPath);
    }
}

void TestPictureDrop::coverPickerIgnoresDrops()
{
    ConverLocalPageWidget picker(true);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    // On the local page, empty and with a picture, over its crop view and beside it.
    auto *view = picker.findChild<QGraphicsView *>(QStringLiteral("localPageView"));
    QVERIFY(view);
    QMimeData mime;
    const QString path = fill(mime, Offer::PictureFile);
    for (const bool loaded : {false, true}) {
        if (loaded)
            picker.setLocalPixmal(QPixmap::fromImage(regionsPicture(QSize(500, 500))));
        const QRectF scene = view->sceneRect();
        for (QWidget *over : {static_cast<QWidget *>(view), view->parentWidget()->parentWidget()}) {
            const DragProbe::Outcome outcome = DragProbe::dragAndDrop(over, mime);
            QVERIFY(!outcome.entered);
            QVERIFY(!outcome.dropped);
        }
        QCoreApplication::processEvents();
        QCOMPARE(view->sceneRect(), scene);
    }
    QCOMPARE(ZibSettings::instance()->getUploadFilesPath(), m_previousPath);
}

QTEST_MAIN(TestPictureDrop)
#include "tst_picturedrop.moc"
