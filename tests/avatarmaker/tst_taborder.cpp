// Tab moves through each step of both panels in the order a reader sees it: top to bottom, and
// left to right within a row.

#include "converlocalpagewidget.h"
#include "makeavatarwidget.h"

#include "modalanswers.h"
#include "panelprobe.h"
#include "testlibrary.h"
#include "testpictures.h"

#include <icongroupwidget.h>
#include <zibcamera.h>

#include <QPushButton>
#include <QtTest>

namespace {

using namespace PanelProbe;

// A widget as the sequences name it: its object name, or its class where it has none.
QString nameOf(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    return widget->objectName().isEmpty() ? QLatin1String(widget->metaObject()->className())
                                          : widget->objectName();
}

// The focus stops of @p window's round, from the one Tab reaches first, in the order Tab
// visits them; it stops where the round closes.
QStringList tabRound(QWidget &window)
{
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return {QStringLiteral("(window not active)")};
    // Wherever the focus was left, the round starts with the first stop after it; its start is
    // found again after one full round.
    QTest::keyClick(&window, Qt::Key_Tab);
    QStringList stops;
    QWidget *first = QApplication::focusWidget();
    for (QWidget *at = first; stops.size() < 30;) {
        stops << nameOf(at);
        QTest::keyClick(at ? at : &window, Qt::Key_Tab);
        at = QApplication::focusWidget();
        if (at == first)
            break;
    }
    return stops;
}

// @p round rotated so that it begins with @p start, as the expectation is written.
QStringList from(const QStringList &round, const QString &start)
{
    const int at = round.indexOf(start);
    if (at < 0)
        return round;
    return round.mid(at) + round.mid(0, at);
}

} // namespace

class TestTabOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void avatarMakerSteps_data();
    void avatarMakerSteps();
    void coverPickerPages_data();
    void coverPickerPages();

private:
    QTemporaryDir m_dir;
};

void TestTabOrder::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // A library of two covers, so that its step has covers to go through.
    const QString library = TestLibrary::plainLibrary(m_dir, 2);
    QVERIFY(!library.isEmpty());
    IconGroupWidget::setPackageDirectory(library);
}

void TestTabOrder::cleanup()
{
    ZibCamera::setVirtualDevices({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestTabOrder::avatarMakerSteps_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("reach"); // how the step is reached
    QTest::addColumn<QStringList>("expected");

    const QStringList cropBar = {
        QStringLiteral("pushButton_take"), QStringLiteral("pushButton_zoomin"),
        QStringLiteral("horizontalSlider"), QStringLiteral("pushButton_zoomout")};
    const QString back = QStringLiteral("pushButton_back");
    const QString ok = QStringLiteral("pushButton_ok");
    const QString cancel = QStringLiteral("pushButton_cancel");
    // OK is disabled where there is nothing to give, Back hidden on the start pages.
    QTest::newRow("start page") << int(SquareAvatar) << QString()
                                << QStringList{QStringLiteral("pushButton_local"),
                                               QStringLiteral("pushButton_camera"), cancel};
    QTest::newRow("camera error") << int(SquareAvatar) << "no camera"
                                  << QStringList{QStringLiteral("pushButton_error"), back, cancel};
    QTest::newRow("live camera") << int(SquareAvatar) << "camera"
                                 << QStringList{QStringLiteral("comboBox_camera"),
                                                QStringLiteral("pushButton_retake"), back, cancel};
    QTest::newRow("snapshot crop")
        << int(CircleAvatar) << "snapshot"
        << QStringList{QStringLiteral("graphicsView")} + cropBar + QStringList{back, ok, cancel};
    QTest::newRow("local crop") << int(SquareAvatar) << "local"
                                << QStringList{QStringLiteral("graphicsView")} + cropBar +
                                       QStringList{back, ok, cancel};
    QTest::newRow("cover start page")
        << int(SquareCover) << QString()
        << QStringList{QStringLiteral("pushButton_LoadImage"),
                       QStringLiteral("pushButton_Autodyne"),
                       QStringLiteral("pushButton_CoverLibrary"), cancel};
    QTest::newRow("16:9 cover crop")
        << int(WideCover) << QString()
        << QStringList{QStringLiteral("graphicsView")} + cropBar + QStringList{ok, cancel};
    // The library's covers are made once it has loaded, after the panel's own buttons, yet
    // come where the grid stands.
    QTest::newRow("cover library")
        << int(SquareCover) << "library"
        << QStringList{QStringLiteral("QScrollArea"), QStringLiteral("cover_0"),
                       QStringLiteral("cover_1"), back, cancel};
}

void TestTabOrder::avatarMakerSteps()
{
    QFETCH(int, type);
    QFETCH(QString, reach);
    QFETCH(QStringList, expected);

    if (reach == QLatin1String("camera") || reach == QLatin1String("snapshot"))
        ZibCamera::setVirtualDevices({{QStringLiteral("cam"), QStringLiteral("Front")}});
    MakeAvatarWidget panel(nullptr, AvatarType(type));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    if (reach == QLatin1String("no camera") || reach == QLatin1String("camera") ||
        reach == QLatin1String("snapshot")) {
        child<QPushButton>(panel, "pushButton_camera")->click();
        // The snapshot button waits for the first frame.
        if (reach != QLatin1String("no camera"))
            QTRY_VERIFY(child<QPushButton>(panel, "pushButton_retake")->isEnabled());
        if (reach == QLatin1String("snapshot"))
            child<QPushButton>(panel, "pushButton_retake")->click();
    } else if (reach == QLatin1String("local")) {
        openLocal(panel, TestPictures::savedPicture(m_dir, QStringLiteral("tab.png"),
                                                    TestPictures::regionsPicture(QSize(600, 400))));
    } else if (reach == QLatin1String("library")) {
        QTRY_VERIFY(child<IconGroupWidget>(panel, "pIconGroupWidget")->isLoaded());
        child<QPushButton>(panel, "pushButton_CoverLibrary")->click();
    }

    const QStringList round = from(tabRound(panel), expected.first());
    QCOMPARE(round, expected);
}

void TestTabOrder::coverPickerPages_data()
{
    QTest::addColumn<bool>("isCover");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("expected");

    const QString cancel = QStringLiteral("IM_WhiteBgBlackText_Button");
    const QString ok = QStringLiteral("IM_GreenBgWhiteText_Button");
    // The zoom controls are disabled, and out of the round, until there is a picture.
    QTest::newRow("empty local page")
        << false << false
        << QStringList{QStringLiteral("QTabBar"), QStringLiteral("localPageView"),
                       QStringLiteral("uploadButton"), cancel, ok};
    QTest::newRow("local page with a picture") << false << true
                                               << QStringList{QStringLiteral("QTabBar"),
                                                              QStringLiteral("localPageView"),
                                                              QStringLiteral("uploadButton"),
                                                              QStringLiteral("zoomInButton"),
                                                              QStringLiteral("zoomSlider"),
                                                              QStringLiteral("zoomOutButton"),
                                                              cancel,
                                                              ok};
    QTest::newRow("featured photos") << true << false
                                     << QStringList{QStringLiteral("QTabBar"),
                                                    QStringLiteral("QScrollArea"),
                                                    QStringLiteral("cover_0"),
                                                    QStringLiteral("cover_1"),
                                                    cancel,
                                                    ok};
}

void TestTabOrder::coverPickerPages()
{
    QFETCH(bool, isCover);
    QFETCH(bool, loaded);
    QFETCH(QStringList, expected);

    ConverLocalPageWidget picker(isCover);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    if (isCover)
        QTRY_VERIFY(picker.getIconGroupWidget()->isLoaded());
    if (loaded)
        picker.setLocalPixmal(QPixmap::fromImage(TestPictures::regionsPicture(QSize(500, 500))));

    const QStringList round = from(tabRound(picker), expected.first());
    QCOMPARE(round, expected);
}

QTEST_MAIN(TestTabOrder)
#include "tst_taborder.moc"
