// The captions of every shipped language, shown on the panels' buttons: the form bounds the
// buttons' widths, so a caption that needs more is cut off at both ends, and one that only just
// fits touches the button's border.

#include "converlocalpagewidget.h"
#include "makeavatarwidget.h"

#include <icongroupwidget.h>
#include <zibcamera.h>
#include <zibutils.h>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>

#include "modalanswers.h"
#include "panelprobe.h"

namespace {

using namespace PanelProbe;
using ModalAnswers::answerFileDialog;

// Room a caption keeps to its button's border on either side.
constexpr int kMinPadding = 8;

// How the test reaches the step whose caption it checks.
enum Path { Open, NoCamera, LiveCamera, Snapshot, LocalPicture };

// Every language the build compiles a catalogue for; one added later is checked as it lands.
QStringList shippedLanguages()
{
    const QString prefix = QStringLiteral("avatarkit_");
    QStringList languages;
    for (const QString &file : QDir(QStringLiteral(AVATARKIT_CATALOGUE_DIR))
                                   .entryList({prefix + QStringLiteral("*.qm")}, QDir::Files))
        languages << file.mid(prefix.size()).chopped(3);
    return languages;
}

// Icon, the style's 4-pixel gap and text are centred together; what is left of the width goes
// to both sides alike.
int captionWidth(const QPushButton *button)
{
    int width = button->fontMetrics().horizontalAdvance(button->text());
    if (!button->icon().isNull())
        width += button->iconSize().width() + 4;
    return width;
}

} // namespace

class TestCaptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void captionFitsItsButton_data();
    void captionFitsItsButton();
    void coverPickerCaptionFitsItsButton_data();
    void coverPickerCaptionFitsItsButton();
    void coverPickerHintFitsThePanel_data();
    void coverPickerHintFitsThePanel();
    void coverPickerZoomBarStaysStill_data();
    void coverPickerZoomBarStaysStill();

private:
    QTemporaryDir m_dir;
};

void TestCaptions::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    IconGroupWidget::setPackageDirectory(m_dir.path());
}

void TestCaptions::cleanup()
{
    ZibCamera::setVirtualDevices({});
}

void TestCaptions::captionFitsItsButton_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("path");
    QTest::addColumn<QByteArray>("button");

    struct Case
    {
        const char *name;
        AvatarType type;
        Path path;
        const char *button;
    };
    const Case cases[] = {
        {"local picture", SquareAvatar, Open, "pushButton_local"},
        {"camera", SquareAvatar, Open, "pushButton_camera"},
        {"camera again", SquareAvatar, NoCamera, "pushButton_error"},
        {"snapshot", SquareAvatar, LiveCamera, "pushButton_retake"},
        {"retake", SquareAvatar, Snapshot, "pushButton_take"},
        {"another picture", SquareAvatar, LocalPicture, "pushButton_take"},
        {"another cover", WideCover, Open, "pushButton_take"},
        {"cover from a file", SquareCover, Open, "pushButton_LoadImage"},
        {"cover from the camera", SquareCover, Open, "pushButton_Autodyne"},
        {"cover library", SquareCover, Open, "pushButton_CoverLibrary"},
        {"back", SquareAvatar, NoCamera, "pushButton_back"},
        {"OK", SquareAvatar, Open, "pushButton_ok"},
        {"cancel", SquareAvatar, Open, "pushButton_cancel"},
    };
    const QStringList languages = shippedLanguages();
    QVERIFY2(!languages.isEmpty(), AVATARKIT_CATALOGUE_DIR);
    for (const QString &language : languages) {
        for (const Case &c : cases) {
            QTest::addRow("%s: %s", qPrintable(language), c.name)
                << language << int(c.type) << int(c.path) << QByteArray(c.button);
        }
    }
}

void TestCaptions::captionFitsItsButton()
{
    QFETCH(QString, language);
    QFETCH(int, type);
    QFETCH(int, path);
    QFETCH(QByteArray, button);

    // As a host installs them: the identifier texts with the form's and host widgets' captions.
    QVERIFY2(ZibUtils::installTranslations(QLocale(language)), qPrintable(language));

    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    const std::map<QString, QString> camera = {{QStringLiteral("cam"), QStringLiteral("Front")}};
    switch (path) {
    case NoCamera:
        child<QPushButton>(panel, "pushButton_camera")->click();
        break;
    case LiveCamera:
    case Snapshot:
        ZibCamera::setVirtualDevices(camera);
        child<QPushButton>(panel, "pushButton_camera")->click();
        if (path == Snapshot) {
            QTRY_VERIFY(child<QPushButton>(panel, "pushButton_retake")->isEnabled());
            child<QPushButton>(panel, "pushButton_retake")->click();
        }
        break;
    case LocalPicture: {
        const QString file = m_dir.filePath(QStringLiteral("picture.png"));
        QImage picture(120, 90, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        QVERIFY(picture.save(file));
        answerFileDialog(file);
        child<QPushButton>(panel, "pushButton_local")->click();
        break;
    }
    default:
        break;
    }

    // A new caption takes its room once the layout has run, as it does before the next paint.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPushButton *target = child<QPushButton>(panel, button.constData());
    QVERIFY(target->isVisible());
    // The catalogue's text, not the form's or the bare identifier.
    QVERIFY2(!target->text().startsWith(QLatin1String("ID_")), qPrintable(target->text()));
    const int textWidth = captionWidth(target);
    const int padding = (target->width() - textWidth) / 2;
    // The cover start page's buttons (104 pixels, fixed) show the form's own texts, which the
    // caption catalogues translate: the form's "Cover Library" would leave only 5 pixels a side.
    QVERIFY2(padding >= kMinPadding, qPrintable(QStringLiteral("\"%1\" needs %2 pixels, has %3")
                                                    .arg(target->text())
                                                    .arg(textWidth + 2 * kMinPadding)
                                                    .arg(target->width())));
}

// The cover picker's buttons: OK and Cancel have fixed sizes, the upload button shares its bar
// with the zoom controls.
void TestCaptions::coverPickerCaptionFitsItsButton_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("isCover");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QByteArray>("button");

    struct Case
    {
        const char *name;
        bool isCover;
        bool loaded;
        const char *button;
    };
    const Case cases[] = {
        {"upload", false, false, "uploadButton"},
        {"upload again", false, true, "uploadButton"},
        {"cover upload again", true, true, "uploadButton"},
        {"cover cancel", true, false, "IM_WhiteBgBlackText_Button"},
        {"cover OK", true, false, "IM_GreenBgWhiteText_Button"},
    };
    const QStringList languages = shippedLanguages();
    QVERIFY2(!languages.isEmpty(), AVATARKIT_CATALOGUE_DIR);
    for (const QString &language : languages) {
        for (const Case &c : cases) {
            QTest::addRow("%s: %s", qPrintable(language), c.name)
                << language << c.isCover << c.loaded << QByteArray(c.button);
        }
    }
}

void TestCaptions::coverPickerCaptionFitsItsButton()
{
    QFETCH(QString, language);
    QFETCH(bool, isCover);
    QFETCH(bool, loaded);
    QFETCH(QByteArray, button);

    // As a host installs them: the identifier texts with the form's and host widgets' captions.
    QVERIFY2(ZibUtils::installTranslations(QLocale(language)), qPrintable(language));

    ConverLocalPageWidget panel(isCover);
    panel.show();
    panel.setDefImage();
    if (loaded) {
        QPixmap picture(120, 90);
        picture.fill(Qt::darkBlue);
        panel.setLocalPixmal(picture);
    }
    if (isCover)
        panel.findChild<QTabBar *>()->setCurrentIndex(1);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto *target = panel.findChild<QPushButton *>(QLatin1String(button));
    QVERIFY(target);
    QVERIFY(target->isVisible());
    QVERIFY2(!target->text().startsWith(QLatin1String("ID_")), qPrintable(target->text()));
    const int textWidth = captionWidth(target);
    QVERIFY2((target->width() - textWidth) / 2 >= kMinPadding,
             qPrintable(QStringLiteral("\"%1\" needs %2 pixels, has %3")
                            .arg(target->text())
                            .arg(textWidth + 2 * kMinPadding)
                            .arg(target->width())));
}

void TestCaptions::coverPickerHintFitsThePanel_data()
{
    QTest::addColumn<QString>("language");

    const QStringList languages = shippedLanguages();
    QVERIFY2(!languages.isEmpty(), AVATARKIT_CATALOGUE_DIR);
    for (const QString &language : languages)
        QTest::newRow(qPrintable(language)) << language;
}

// The hint under the local page's bar names every format the dialog offers, on one line.
void TestCaptions::coverPickerHintFitsThePanel()
{
    QFETCH(QString, language);

    // As a host installs them: the identifier texts with the form's and host widgets' captions.
    QVERIFY2(ZibUtils::installTranslations(QLocale(language)), qPrintable(language));

    ConverLocalPageWidget panel(false);
    panel.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto *hint = panel.findChild<QLabel *>(QStringLiteral("IM_GrayText"));
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    QVERIFY2(!hint->text().contains(QLatin1String("ID_")), qPrintable(hint->text()));
    QVERIFY2(hint->width() >= hint->sizeHint().width(), qPrintable(hint->text()));
    const QRect inPanel(hint->mapTo(&panel, QPoint(0, 0)), hint->size());
    QVERIFY(panel.rect().contains(inPanel));
    // The page holds all it lays out, spacings included: a page too small squeezes the frame,
    // the bar and the hint onto each other, and the tab widget clips what it cannot hold.
    const QWidget *page = hint->parentWidget();
    QVERIFY2(page->layout()->minimumSize().height() <= page->height(),
             qPrintable(QString::number(page->layout()->minimumSize().height())));
    QVERIFY(hint->geometry().bottom() <= page->rect().bottom());
}

void TestCaptions::coverPickerZoomBarStaysStill_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("isCover");

    const QStringList languages = shippedLanguages();
    QVERIFY2(!languages.isEmpty(), AVATARKIT_CATALOGUE_DIR);
    for (const QString &language : languages) {
        for (const bool isCover : {false, true})
            QTest::addRow("%s, %s", qPrintable(language), isCover ? "cover" : "avatar")
                << language << isCover;
    }
}

// "Upload a picture" becoming "Upload again" moves none of the zoom controls beside it.
void TestCaptions::coverPickerZoomBarStaysStill()
{
    QFETCH(QString, language);
    QFETCH(bool, isCover);

    QVERIFY2(ZibUtils::installTranslations(QLocale(language)), qPrintable(language));
    ConverLocalPageWidget panel(isCover);
    panel.show();
    if (isCover)
        panel.findChild<QTabBar *>()->setCurrentIndex(1);
    panel.setDefImage();
    const auto controls = [&panel] {
        QVector<QRect> places;
        for (const char *name : {"uploadButton", "zoomInButton", "zoomSlider", "zoomOutButton"}) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QWidget *widget = child(panel, name);
            places << QRect(widget->mapTo(&panel, QPoint(0, 0)), widget->size());
        }
        return places;
    };
    const QVector<QRect> empty = controls();
    const auto *upload = child<QPushButton>(panel, "uploadButton");
    QCOMPARE(upload->text(), qtTrId("ID_Upload_Image"));

    QPixmap picture(120, 90);
    picture.fill(Qt::darkBlue);
    panel.setLocalPixmal(picture);
    QCOMPARE(upload->text(), qtTrId("ID_UploadAgain"));
    QCOMPARE(controls(), empty);
    // Both captions fit the one width.
    for (const char *id : {"ID_Upload_Image", "ID_UploadAgain"}) {
        const int textWidth = upload->fontMetrics().horizontalAdvance(qtTrId(id));
        QVERIFY2((upload->width() - textWidth) / 2 >= kMinPadding, id);
    }
}

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
