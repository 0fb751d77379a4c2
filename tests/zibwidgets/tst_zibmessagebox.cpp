/*
 * Checks the message box's answers, default button, check box, log records and translucency. A
 * modal box blocks its caller, so tests that run one first queue their clicks or keys with
 * whenModal(), which acts from inside the box's own event loop; the result is checked once the
 * call returns. Buttons are found by their "standardButton" property rather than by label. The
 * logging test shares g_records with its message handler, and both are put back before the local
 * list goes away.
 */
#include "windowtranslucency.h"

#include <thememessagebox.h>

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

// QVariant must know both types for the data columns and QFETCH to carry them.
Q_DECLARE_METATYPE(ZibMessageBox::StandardButtons)
Q_DECLARE_METATYPE(ZibMessageBox::StandardButton)

namespace {

// Returns null when the box does not have that button, so a caller that may ask for an absent one
// has to check.
QPushButton *findButton(QWidget *box, ZibMessageBox::StandardButton which)
{
    for (QPushButton *button : box->findChildren<QPushButton *>()) {
        if (button->property("standardButton").toInt() == int(which))
            return button;
    }
    return nullptr;
}

// Answers the next modal box from inside its event loop; closes it if @p act cannot.
void whenModal(std::function<void(QWidget *)> act)
{
    // The timer fires once an event loop runs, which is the one inside exec(), so this has to be
    // called before exec(). The function is copied, but whatever it captures by reference must
    // live until the box has closed.
    QTimer::singleShot(0, [act] {
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box);
        act(box);
        // A failed check inside the function only leaves that function. Closing the box here lets
        // exec() return, so the test fails instead of hanging.
        if (box->isVisible()) {
            qWarning("box left open");
            box->close();
        }
    });
}

} // namespace

class TestZibMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void execReturnsTheAnswer_data();
    void execReturnsTheAnswer();
    void defaultButtonIsGreen_data();
    void defaultButtonIsGreen();
    void checkBoxStateIsWrittenBack();
    void warningLogsTitleAndText();
    void translucentOnlyWhereWindowsBlend_data();
    void translucentOnlyWhereWindowsBlend();
    void boxIsClearAroundItsShadowOnlyWhenTranslucent();
};

void TestZibMessageBox::execReturnsTheAnswer_data()
{
    QTest::addColumn<ZibMessageBox::StandardButtons>("buttons");
    QTest::addColumn<QString>("action"); // "click" a button, "escape", "close" the window
    QTest::addColumn<ZibMessageBox::StandardButton>("button");
    QTest::addColumn<ZibMessageBox::StandardButton>("expected");

    using B = ZibMessageBox;
    const B::StandardButtons okCancel = B::Ok | B::Cancel;
    QTest::newRow("click OK") << okCancel << "click" << B::Ok << B::Ok;
    QTest::newRow("click Cancel") << okCancel << "click" << B::Cancel << B::Cancel;
    QTest::newRow("click No") << (B::Yes | B::No) << "click" << B::No << B::No;
    // Escape and closing the window answer Cancel when the box offers it and NoButton when it does
    // not.
    QTest::newRow("escape with Cancel") << okCancel << "escape" << B::NoButton << B::Cancel;
    QTest::newRow("escape without Cancel")
        << B::StandardButtons(B::Ok) << "escape" << B::NoButton << B::NoButton;
    QTest::newRow("close with Cancel") << okCancel << "close" << B::NoButton << B::Cancel;
    QTest::newRow("close without Cancel")
        << (B::Yes | B::No) << "close" << B::NoButton << B::NoButton;
}

void TestZibMessageBox::execReturnsTheAnswer()
{
    QFETCH(ZibMessageBox::StandardButtons, buttons);
    QFETCH(QString, action);
    QFETCH(ZibMessageBox::StandardButton, button);
    QFETCH(ZibMessageBox::StandardButton, expected);

    ZibMessageBox box(nullptr, ZibMessageBox::ThemeLight, "Title", "Text", buttons,
                      ZibMessageBox::NoButton, {});
    whenModal([&](QWidget *modal) {
        // The active modal widget must be this box and not one left over from elsewhere.
        QCOMPARE(modal, &box);
        if (action == "click") {
            QPushButton *target = findButton(modal, button);
            QVERIFY(target);
            QTest::mouseClick(target, Qt::LeftButton);
        } else if (action == "escape") {
            QTest::keyClick(modal, Qt::Key_Escape);
        } else {
            modal->close();
        }
    });
    QCOMPARE(box.exec(), int(expected));
    // exec() returns the answer as a number, and clickedButton() must agree with it.
    QCOMPARE(box.clickedButton(), expected);
    QVERIFY(!box.isVisible());
}

void TestZibMessageBox::defaultButtonIsGreen_data()
{
    QTest::addColumn<ZibMessageBox::StandardButtons>("buttons");
    QTest::addColumn<ZibMessageBox::StandardButton>("requested");
    QTest::addColumn<ZibMessageBox::StandardButton>("green");

    using B = ZibMessageBox;
    QTest::newRow("single OK") << B::StandardButtons(B::Ok) << B::NoButton << B::Ok;
    QTest::newRow("OK over Cancel") << (B::Ok | B::Cancel) << B::NoButton << B::Ok;
    QTest::newRow("requested No") << (B::Yes | B::No) << B::No << B::No;
    // Save is not among the buttons, so the request is passed over and Yes becomes the default, as
    // if none had been asked for.
    QTest::newRow("requested but absent") << (B::Yes | B::No) << B::Save << B::Yes;
}

void TestZibMessageBox::defaultButtonIsGreen()
{
    QFETCH(ZibMessageBox::StandardButtons, buttons);
    QFETCH(ZibMessageBox::StandardButton, requested);
    QFETCH(ZibMessageBox::StandardButton, green);

    ZibMessageBox box(nullptr, ZibMessageBox::ThemeLight, "Title", "Some text", buttons, requested,
                      {});
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QImage image = box.grab().toImage();
    for (QPushButton *button : box.findChildren<QPushButton *>()) {
        // Six pixels in from the left at half height falls on the button's fill, clear of its
        // centred label.
        const QPoint inside = button->mapTo(&box, QPoint(6, button->height() / 2));
        const bool isGreen = image.pixelColor(inside) == QColor(0x00, 0x92, 0x65);
        // Each button is compared, not just the expected one, so a second green or default button
        // fails the test as well.
        const bool shouldBe = button->property("standardButton").toInt() == int(green);
        QCOMPARE(isGreen, shouldBe);
        QCOMPARE(button->isDefault(), shouldBe);
    }
}

void TestZibMessageBox::checkBoxStateIsWrittenBack()
{
    // Shared with the box: the text goes in through it, and the state of the check box comes back
    // through it after the answer.
    auto option = QSharedPointer<CustomMessageBoxPod>::create();
    option->checkBoxText = "Do not ask again";
    ZibMessageBox box(nullptr, ZibMessageBox::ThemeLight, "Title", "Text",
                      ZibMessageBox::Ok | ZibMessageBox::Cancel, ZibMessageBox::Ok, option);
    whenModal([](QWidget *modal) {
        auto *check = modal->findChild<QCheckBox *>();
        QVERIFY(check);
        QCOMPARE(check->text(), QString("Do not ask again"));
        // QCheckBox takes clicks on its indicator and label only, so the click goes near the left
        // edge; the centre of a wide box could miss.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
        QTest::mouseClick(findButton(modal, ZibMessageBox::Ok), Qt::LeftButton);
    });
    QCOMPARE(box.exec(), int(ZibMessageBox::Ok));
    QVERIFY(option->checkBoxChecked);
}

namespace {
// A message handler is a plain function and cannot capture, so the list it fills is reached
// through this pointer. It is null outside the logging test, and the handler then records nothing.
QStringList *g_records = nullptr;
void recordInfo(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (g_records && type == QtInfoMsg)
        g_records->append(message);
}
} // namespace

void TestZibMessageBox::warningLogsTitleAndText()
{
    // The records frame the box: written while it is built and before it shows, and again once
    // the user has answered it.
    QStringList records;
    g_records = &records;
    // Installed after the pointer is set, and before the box is built, whose first record would
    // otherwise be lost.
    const QtMessageHandler previous = qInstallMessageHandler(recordInfo);
    QPointer<QWidget> shown;
    whenModal([&shown, &records](QWidget *modal) {
        shown = modal;
        // A marker in the same list, so that one comparison shows which records came before the
        // answer and which after.
        records.append(QStringLiteral("<answered>"));
        QTest::mouseClick(findButton(modal, ZibMessageBox::Ok), Qt::LeftButton);
    });
    QWidget parent;
    const auto result = ThemeMessageBox<1>::warning(&parent, "Title", "Text", ZibMessageBox::Ok,
                                                    ZibMessageBox::NoButton);
    // Restored before the checks below, which may leave the function early while the list is local
    // to it.
    qInstallMessageHandler(previous);
    g_records = nullptr;
    QCOMPARE(result, ZibMessageBox::Ok);
    // Two records before the answer and one after it, each with title and text joined by a space.
    QCOMPARE(records, QStringList({"Title Text", "Title Text", "<answered>", "Title Text"}));
    // The box deletes itself when it closes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(shown.isNull());
}

void TestZibMessageBox::translucentOnlyWhereWindowsBlend_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("compositing");
    QTest::addColumn<bool>("translucent");

    // The compositing flag matters for X11 only; the Wayland and offscreen rows pass false and
    // still expect translucency.
    QTest::newRow("X11 without a compositing manager") << "xcb" << false << false;
    QTest::newRow("X11 with a compositing manager") << "xcb" << true << true;
    QTest::newRow("Wayland") << "wayland" << false << true;
    QTest::newRow("offscreen") << "offscreen" << false << true;
}

void TestZibMessageBox::translucentOnlyWhereWindowsBlend()
{
    QFETCH(QString, platform);
    QFETCH(bool, compositing);
    QFETCH(bool, translucent);

    QCOMPARE(WindowTranslucency::available(platform, compositing), translucent);
}

void TestZibMessageBox::boxIsClearAroundItsShadowOnlyWhenTranslucent()
{
    // Offscreen the margin around the box is clear; under Xvfb, which runs no compositing
    // manager, the box fills its window.
    const bool translucent = WindowTranslucency::available();
    ZibMessageBox box(nullptr, ZibMessageBox::ThemeLight, "Title", "Text", ZibMessageBox::Ok,
                      ZibMessageBox::Ok, {});
    QCOMPARE(box.testAttribute(Qt::WA_TranslucentBackground), translucent);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QImage shown = box.grab().toImage();
    // The corner pixel lies in the shadow's margin: alpha 0 when the window is translucent,
    // painted when it is not.
    QCOMPARE(qAlpha(shown.pixel(0, 0)) == 0, translucent);
    if (!translucent)
        QVERIFY(qGray(shown.pixel(shown.width() / 2, 3)) > 200);
    box.close();
}
QTEST_MAIN(TestZibMessageBox)
#include "tst_zibmessagebox.moc"
