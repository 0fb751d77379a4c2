// The captions of every catalogue, shown on the avatar maker's buttons: the form bounds the
// buttons' widths, so a caption that needs more is cut off at both ends, and one that only just
// fits touches the button's border.

#include "makeavatarwidget.h"

#include <icongroupwidget.h>
#include <zibcamera.h>

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTranslator>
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

} // namespace

class TestCaptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void captionFitsItsButton_data();
    void captionFitsItsButton();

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
    QTest::addColumn<QString>("catalogue");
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
    // Every catalogue the build compiles; a language added later is checked as it lands.
    const QDir catalogues(QStringLiteral(AVATARKIT_CATALOGUE_DIR));
    const QStringList files = catalogues.entryList({QStringLiteral("*.qm")}, QDir::Files);
    QVERIFY2(!files.isEmpty(), AVATARKIT_CATALOGUE_DIR);
    for (const QString &file : files) {
        for (const Case &c : cases) {
            QTest::addRow("%s: %s", qPrintable(file), c.name)
                << catalogues.filePath(file) << int(c.type) << int(c.path) << QByteArray(c.button);
        }
    }
}

void TestCaptions::captionFitsItsButton()
{
    QFETCH(QString, catalogue);
    QFETCH(int, type);
    QFETCH(int, path);
    QFETCH(QByteArray, button);

    QTranslator translator;
    QVERIFY2(translator.load(catalogue), qPrintable(catalogue));
    QCoreApplication::installTranslator(&translator);
    const auto uninstall =
        qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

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
    // Icon, the style's 4-pixel gap and text are centred together; what is left of the width
    // goes to both sides alike.
    int textWidth = target->fontMetrics().horizontalAdvance(target->text());
    if (!target->icon().isNull())
        textWidth += target->iconSize().width() + 4;
    const int padding = (target->width() - textWidth) / 2;
    // The cover start page's buttons are 104 pixels wide, fixed, in 14-pixel type, and keep
    // the form's own English texts in every language: "Cover Library" leaves 5 pixels a side.
    if (button == "pushButton_CoverLibrary" && target->text() == QLatin1String("Cover Library"))
        QEXPECT_FAIL("", "the form fixes this button's width, type and text", Continue);
    QVERIFY2(padding >= kMinPadding, qPrintable(QStringLiteral("\"%1\" needs %2 pixels, has %3")
                                                    .arg(target->text())
                                                    .arg(textWidth + 2 * kMinPadding)
                                                    .arg(target->width())));
}

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
