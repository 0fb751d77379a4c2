// The demo window as a user drives it: a page button opens a panel in the demo's dialog, the
// user picks and presses OK, and the page shows what the host received.
#include "demowindow.h"
#include "receivedpicture.h"

#include <icongroupwidget.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "modalanswers.h"
#include "pixelhelpers.h"

namespace {

// How the user picks inside the opened panel.
enum Pick { LocalPicture, FeaturedCover };

QAbstractButton *visibleButton(QWidget *root, const QString &name)
{
    for (auto *button : root->findChildren<QAbstractButton *>(name)) {
        if (button->isVisible())
            return button;
    }
    return nullptr;
}

} // namespace

class TestDemoWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageShowsWhatTheHostReceived_data();
    void pageShowsWhatTheHostReceived();

private:
    QTemporaryDir m_dir;
};

void TestDemoWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // A library of one package with two pictures.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("covers/shapes")));
    for (const char *name : {"one.png", "two.png"})
        QVERIFY(PixelHelpers::quadrants(QSize(320, 180))
                    .save(m_dir.filePath(QStringLiteral("covers/shapes/") + QLatin1String(name))));
    IconGroupWidget::setPackageDirectory(m_dir.filePath(QStringLiteral("covers")));
}

void TestDemoWindow::pageShowsWhatTheHostReceived_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<bool>("startEmpty");
    QTest::addColumn<int>("pick");
    QTest::addColumn<QSize>("size"); // an empty size: the picture as the library holds it
    QTest::addColumn<bool>("withAddress");

    QTest::newRow("circular avatar")
        << "Avatar maker"
        << "openMaker_0" << false << int(LocalPicture) << QSize(300, 300) << false;
    QTest::newRow("16:9 cover") << "Avatar maker"
                                << "openMaker_3" << false << int(LocalPicture) << QSize(320, 180)
                                << false;
    QTest::newRow("square cover from the library")
        << "Avatar maker"
        << "openMaker_2" << false << int(FeaturedCover) << QSize() << true;
    QTest::newRow("cover picker, featured photo")
        << "Cover picker"
        << "openPicker_cover" << false << int(FeaturedCover) << QSize() << true;
    QTest::newRow("cover picker, local upload from empty")
        << "Cover picker"
        << "openPicker_cover" << true << int(LocalPicture) << QSize(300, 300) << false;
    QTest::newRow("avatar picker, local upload")
        << "Cover picker"
        << "openPicker_avatar" << false << int(LocalPicture) << QSize(300, 300) << false;
}

void TestDemoWindow::pageShowsWhatTheHostReceived()
{
    QFETCH(QString, page);
    QFETCH(QString, opener);
    QFETCH(bool, startEmpty);
    QFETCH(int, pick);
    QFETCH(QSize, size);
    QFETCH(bool, withAddress);

    const QString picture = m_dir.filePath(QStringLiteral("photo.png"));
    QVERIFY(PixelHelpers::quadrants(QSize(400, 300)).save(picture));

    DemoWindow window(AvatarMakerPage::VirtualCameras);
    window.show();
    auto *tabs = window.findChild<QTabWidget *>();
    QWidget *shown = nullptr;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == page)
            shown = tabs->widget(i);
    }
    QVERIFY(shown);
    tabs->setCurrentWidget(shown);
    if (auto *empty = shown->findChild<QCheckBox *>())
        empty->setChecked(startEmpty);
    auto *open = shown->findChild<QPushButton *>(opener);
    QVERIFY(open);

    // Inside the demo's dialog, as the user: pick, then OK.
    bool answered = false;
    bool closedByOk = false;
    ModalAnswers::answerModal<QDialog>([&](QDialog *dialog) {
        if (pick == FeaturedCover) {
            if (QAbstractButton *library = visibleButton(dialog, "pushButton_CoverLibrary"))
                library->click();
            QAbstractButton *cover = nullptr;
            QTRY_VERIFY((cover = visibleButton(dialog, "cover_1")) != nullptr);
            cover->click();
        } else {
            // The cover picker's local upload is its last tab.
            if (auto *pages = dialog->findChild<QTabBar *>())
                pages->setCurrentIndex(pages->count() - 1);
            QAbstractButton *upload = nullptr;
            for (const char *name :
                 {"uploadButton", "pushButton_local", "pushButton_take", "pushButton_LoadImage"}) {
                if (!upload)
                    upload = visibleButton(dialog, QLatin1String(name));
            }
            QVERIFY(upload);
            ModalAnswers::answerFileDialog(picture);
            upload->click();
        }
        QAbstractButton *ok = nullptr;
        for (const char *name : {"pushButton_ok", "IM_GreenBgWhiteText_Button"}) {
            if (!ok)
                ok = visibleButton(dialog, QLatin1String(name));
        }
        QVERIFY(ok && ok->isEnabled());
        answered = true;
        ok->click();
        // The host closes its dialog on OK; one left open would hold the test in its event loop.
        closedByOk = !dialog->isVisible();
        if (!closedByOk)
            dialog->reject();
    });
    open->click();
    QVERIFY(answered);
    QVERIFY(closedByOk);

    const ReceivedPicture *received = shown->findChild<ReceivedPicture *>();
    QVERIFY(received);
    QVERIFY(!received->picture().isNull());
    if (size.isValid())
        QCOMPARE(received->picture().size(), size);
    else
        QCOMPARE(received->picture().size(), QSize(320, 180));
    QCOMPARE(received->address().endsWith(QLatin1String("two.png")), withAddress);
}

QTEST_MAIN(TestDemoWindow)
#include "tst_demowindow.moc"
