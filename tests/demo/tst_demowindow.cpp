// The demo window as a user drives it: a page button opens a panel in the demo's dialog, the
// user picks and presses OK, and the page shows what the host received.
#include "demowindow.h"
#include "receivedpicture.h"

#include <icongroupwidget.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "modalanswers.h"
#include "pixelhelpers.h"

namespace {

// How the user picks inside the opened panel.
enum Pick { LocalPicture, FeaturedCover };

// Searches the whole tree below root by object name and passes over hidden matches, since a panel
// can hold buttons of steps or tabs that are not showing. Gives null when none is visible, which
// callers use to tell the panels apart.
QAbstractButton *visibleButton(QWidget *root, const QString &name)
{
    for (auto *button : root->findChildren<QAbstractButton *>(name)) {
        if (button->isVisible())
            return button;
    }
    return nullptr;
}

// Tries the names in the order given and returns the first that is visible. The maker's and the
// picker's dialogs name their buttons differently, so one list serves both.
QAbstractButton *firstVisibleButton(QWidget *root, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (QAbstractButton *button = visibleButton(root, QLatin1String(name)))
            return button;
    }
    return nullptr;
}

// The demo window on one of its pages.
struct ShownPage
{
    // Shows the window and brings the page with this tab title to the front. An unknown title ends
    // the program through qFatal, because the tests go on to use page without checking it.
    explicit ShownPage(const QString &title)
        : window(AvatarMakerPage::VirtualCameras)
    {
        window.show();
        auto *tabs = window.findChild<QTabWidget *>();
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == title)
                page = tabs->widget(i);
        }
        if (!page)
            qFatal("no page %s", qPrintable(title));
        tabs->setCurrentWidget(page);
    }

    // The widget belongs to the page and lives as long as this object. A null result means the
    // page has none.
    const ReceivedPicture *received() const { return page->findChild<ReceivedPicture *>(); }

    // Opens the panel with the button @p opener and, inside the demo's dialog, picks as the
    // user does, then presses OK or Cancel. True when the panel's answer closed the dialog.
    bool run(const QString &opener, Pick pick, const QString &picture, bool ok)
    {
        auto *open = page->findChild<QPushButton *>(opener);
        if (!open)
            qFatal("no button %s", qPrintable(opener));
        // Both flags are set inside the callback, which runs while the dialog is open. A failed
        // check in there leaves the callback but not this method, so answered stays false and the
        // caller learns of it from the result.
        bool answered = false;
        bool closed = false;
        // Has to be arranged before the opener is clicked: the click does not return until the
        // modal dialog has closed, so nothing after it could answer the dialog.
        ModalAnswers::answerModal<QDialog>([&](QDialog *dialog) {
            if (pick == FeaturedCover) {
                // A panel that starts on another step needs this button to reach the library.
                // Where the covers are showing from the start, the button is not found and the
                // step is passed over.
                if (QAbstractButton *library = visibleButton(dialog, "pushButton_CoverLibrary"))
                    library->click();
                QAbstractButton *cover = nullptr;
                // The covers may appear some time after the page does, so this keeps handling
                // events until the button is there or the wait runs out. Counting starts at 0:
                // cover_1 is the second picture, two.png.
                QTRY_VERIFY((cover = visibleButton(dialog, "cover_1")) != nullptr);
                cover->click();
            } else {
                // The cover picker's local upload is its last tab.
                if (auto *pages = dialog->findChild<QTabBar *>())
                    pages->setCurrentIndex(pages->count() - 1);
                QAbstractButton *upload =
                    firstVisibleButton(dialog, {"uploadButton", "pushButton_local",
                                                "pushButton_take", "pushButton_LoadImage"});
                QVERIFY(upload);
                // Prepared before the click for the same reason as the dialog's own answer: the
                // file dialog opens inside the click.
                ModalAnswers::answerFileDialog(picture);
                upload->click();
            }
            QAbstractButton *answer =
                ok ? firstVisibleButton(dialog, {"pushButton_ok", "IM_GreenBgWhiteText_Button"})
                   : firstVisibleButton(dialog,
                                        {"pushButton_cancel", "IM_WhiteBgBlackText_Button"});
            // Clicking a disabled button does nothing, so without this check a panel that did not
            // accept the picture would look like a host that failed to close its dialog.
            QVERIFY(answer && answer->isEnabled());
            answered = true;
            answer->click();
            // The host closes its dialog on the panel's answer; one left open would hold the
            // test in its event loop.
            closed = !dialog->isVisible();
            // Closing it here lets the opener's click return. closed remains false, so the run
            // still counts as failed.
            if (!closed)
                dialog->reject();
        });
        // Returns after the dialog has been dealt with, so both flags have their final values on
        // the next line and the callback's references to them were valid while it ran.
        open->click();
        return answered && closed;
    }

    // Owns the page that the pointer below refers to, so that pointer must not be used after this
    // object is gone.
    DemoWindow window;
    QWidget *page = nullptr;
};

// Finds a button by its exact text, including the ellipsis character in "Save as PNG…". A changed
// label ends the program with the missing text instead of handing a null pointer to the caller.
QPushButton *buttonText(const ReceivedPicture *received, const QString &text)
{
    for (auto *button : received->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    qFatal("no button %s", qPrintable(text));
}

} // namespace

class TestDemoWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageShowsWhatTheHostReceived_data();
    void pageShowsWhatTheHostReceived();
    void cancelAfterOkShowsNothingReceived_data();
    void cancelAfterOkShowsNothingReceived();

private:
    QTemporaryDir m_dir;
};

// Builds the cover library before a window exists, so the panels opened later find the two test
// covers.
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
    // Holds a Pick as an int, because the enum is not registered as a type that a test table can
    // store; the test casts it back.
    QTest::addColumn<int>("pick");
    QTest::addColumn<QSize>("size"); // an empty size: the picture as the library holds it
    // True for the rows that pick from the library: the host then gets the address of two.png
    // along with the picture. A local upload has no such address.
    QTest::addColumn<bool>("withAddress");
    QTest::addColumn<bool>("isAvatar"); // offered as the user's avatar

    QTest::newRow("circular avatar")
        << "Avatar maker"
        << "openMaker_0" << false << int(LocalPicture) << QSize(300, 300) << false << true;
    QTest::newRow("square avatar")
        << "Avatar maker"
        << "openMaker_1" << false << int(LocalPicture) << QSize(300, 300) << false << true;
    QTest::newRow("16:9 cover") << "Avatar maker"
                                << "openMaker_3" << false << int(LocalPicture) << QSize(320, 180)
                                << false << false;
    // QSize() is -1 x -1 and therefore not valid, which sends the test to the library picture's
    // own size of 320 x 180 and not to a cropped 300 x 300.
    QTest::newRow("square cover from the library")
        << "Avatar maker"
        << "openMaker_2" << false << int(FeaturedCover) << QSize() << true << false;
    QTest::newRow("cover picker, featured photo")
        << "Cover picker"
        << "openPicker_cover" << false << int(FeaturedCover) << QSize() << true << false;
    // Here the page's check box is ticked before the panel is opened, and the upload must give the
    // same kind of result as in the other rows.
    QTest::newRow("cover picker, local upload from empty")
        << "Cover picker"
        << "openPicker_cover" << true << int(LocalPicture) << QSize(300, 300) << false << false;
    QTest::newRow("avatar picker, local upload")
        << "Cover picker"
        << "openPicker_avatar" << false << int(LocalPicture) << QSize(300, 300) << false << true;
}

void TestDemoWindow::pageShowsWhatTheHostReceived()
{
    QFETCH(QString, page);
    QFETCH(QString, opener);
    QFETCH(bool, startEmpty);
    QFETCH(int, pick);
    QFETCH(QSize, size);
    QFETCH(bool, withAddress);
    QFETCH(bool, isAvatar);

    const QString picture = m_dir.filePath(QStringLiteral("photo.png"));
    QVERIFY(PixelHelpers::quadrants(QSize(400, 300)).save(picture));

    ShownPage shown(page);
    // A page without a check box has no such choice, and its rows pass false for startEmpty.
    if (auto *empty = shown.page->findChild<QCheckBox *>())
        empty->setChecked(startEmpty);
    QVERIFY(shown.run(opener, Pick(pick), picture, true));

    const ReceivedPicture *received = shown.received();
    QVERIFY(received);
    QVERIFY(!received->picture().isNull());
    if (size.isValid())
        QCOMPARE(received->picture().size(), size);
    else
        QCOMPARE(received->picture().size(), QSize(320, 180));
    // Compared with the expected value in both directions, so an address that turns up for a local
    // upload fails as well as one missing for a library cover.
    QCOMPARE(received->address().endsWith(QLatin1String("two.png")), withAddress);
    QVERIFY(buttonText(received, QStringLiteral("Save as PNG…"))->isEnabled());
    // Saving is offered for whatever was received, but this button must be enabled for avatars and
    // disabled for covers.
    QCOMPARE(buttonText(received, QStringLiteral("Make it my avatar"))->isEnabled(), isAvatar);
}

// The cancelled run follows one made with a different button in the first row and with the same
// button in the others, so a leftover picture is looked for in both cases.
void TestDemoWindow::cancelAfterOkShowsNothingReceived_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("okOpener");
    QTest::addColumn<int>("okPick");
    QTest::addColumn<QString>("cancelOpener");

    QTest::newRow("avatar maker: a 16:9 cover, then a square avatar cancelled")
        << "Avatar maker"
        << "openMaker_3" << int(LocalPicture) << "openMaker_1";
    QTest::newRow("avatar maker: a square avatar, then the same cancelled")
        << "Avatar maker"
        << "openMaker_1" << int(LocalPicture) << "openMaker_1";
    QTest::newRow("cover picker: a featured photo, then a local upload cancelled")
        << "Cover picker"
        << "openPicker_cover" << int(FeaturedCover) << "openPicker_cover";
    QTest::newRow("cover picker: an avatar, then a local upload cancelled")
        << "Cover picker"
        << "openPicker_avatar" << int(LocalPicture) << "openPicker_avatar";
}

// Runs the panel twice on one window, first with OK and then with Cancel, and checks that the
// second answer clears what the first one showed.
void TestDemoWindow::cancelAfterOkShowsNothingReceived()
{
    QFETCH(QString, page);
    QFETCH(QString, okOpener);
    QFETCH(int, okPick);
    QFETCH(QString, cancelOpener);

    const QString picture = m_dir.filePath(QStringLiteral("photo.png"));
    QVERIFY(PixelHelpers::quadrants(QSize(400, 300)).save(picture));

    ShownPage shown(page);
    QVERIFY(shown.run(okOpener, Pick(okPick), picture, true));
    // The pointer is kept across the second run, so the page has to update this widget in place
    // and not replace it.
    const ReceivedPicture *received = shown.received();
    QVERIFY(!received->picture().isNull());

    // A picture loaded in the panel, and then Cancel: the host received nothing this time.
    QVERIFY(shown.run(cancelOpener, LocalPicture, picture, false));
    QVERIFY(received->picture().isNull());
    QVERIFY(received->address().isEmpty());
    QVERIFY(!buttonText(received, QStringLiteral("Save as PNG…"))->isEnabled());
    QVERIFY(!buttonText(received, QStringLiteral("Make it my avatar"))->isEnabled());
    // What the user sees: no picture, and words that say so.
    bool shownPicture = false;
    // Looks through the labels themselves, because picture() and address() could be empty while an
    // old pixmap is still on the screen.
    bool saysNothing = false;
    for (const QLabel *label : received->findChildren<QLabel *>()) {
        // A label without a pixmap returns a null one by value, so labels that hold text pass
        // through here without a special case.
        if (!label->pixmap(Qt::ReturnByValue).isNull())
            shownPicture = true;
        if (label->text().contains(QLatin1String("nothing received")))
            saysNothing = true;
    }
    QVERIFY(!shownPicture);
    QVERIFY(saysNothing);
}

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestDemoWindow)
#include "tst_demowindow.moc"
