// The English captions of the catalogue, shown on the avatar maker's buttons: the form fixes the
// buttons' widths, so a caption that needs more is cut off at both ends.

#include "makeavatarwidget.h"

#include <icongroupwidget.h>
#include <zibcamera.h>

#include <QPushButton>
#include <QTranslator>
#include <QtTest>

#include "panelprobe.h"

namespace {

using namespace PanelProbe;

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
    QTranslator m_catalogue;
    QTemporaryDir m_dir;
};

void TestCaptions::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    IconGroupWidget::setPackageDirectory(m_dir.path());
    QVERIFY2(m_catalogue.load(QStringLiteral(AVATARKIT_CATALOGUE)), AVATARKIT_CATALOGUE);
    QCoreApplication::installTranslator(&m_catalogue);
}

void TestCaptions::cleanup()
{
    ZibCamera::setVirtualDevices({});
}

void TestCaptions::captionFitsItsButton_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("path");
    QTest::addColumn<QByteArray>("button");

    QTest::newRow("local picture") << int(SquareAvatar) << int(Open)
                                   << QByteArray("pushButton_local");
    QTest::newRow("camera") << int(SquareAvatar) << int(Open) << QByteArray("pushButton_camera");
    QTest::newRow("camera again") << int(SquareAvatar) << int(NoCamera)
                                  << QByteArray("pushButton_error");
    QTest::newRow("snapshot") << int(SquareAvatar) << int(LiveCamera)
                              << QByteArray("pushButton_retake");
    QTest::newRow("retake") << int(SquareAvatar) << int(Snapshot) << QByteArray("pushButton_take");
    QTest::newRow("another picture")
        << int(SquareAvatar) << int(LocalPicture) << QByteArray("pushButton_take");
    QTest::newRow("another cover") << int(WideCover) << int(Open) << QByteArray("pushButton_take");
    QTest::newRow("back") << int(SquareAvatar) << int(NoCamera) << QByteArray("pushButton_back");
    QTest::newRow("OK") << int(SquareAvatar) << int(Open) << QByteArray("pushButton_ok");
    QTest::newRow("cancel") << int(SquareAvatar) << int(Open) << QByteArray("pushButton_cancel");
}

void TestCaptions::captionFitsItsButton()
{
    QFETCH(int, type);
    QFETCH(int, path);
    QFETCH(QByteArray, button);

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
    QVERIFY2(target->sizeHint().width() <= target->width(),
             qPrintable(QStringLiteral("\"%1\" needs %2 pixels, has %3")
                            .arg(target->text())
                            .arg(target->sizeHint().width())
                            .arg(target->width())));
}

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
