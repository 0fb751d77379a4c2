// The open-picture step of both panels: the busy cursor while the chosen (or dropped or pasted)
// file is read, the window repainted without the dialog before that, and no cursor left over on
// any way out.
#include "pictureopener.h"

#include "converlocalpagewidget.h"
#include "makeavatarwidget.h"
#include "pictureoffer.h"

#include <icongroupwidget.h>

#include <QFileDialog>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include "modalanswers.h"
#include "picturebytes.h"
#include "testpictures.h"
#include "widgetprobe.h"

namespace {

using namespace ModalAnswers;

// -1: no override cursor.
int overrideShape()
{
    // The top of Qt's stack of override cursors, or null when the stack is empty. The shape
    // becomes an int so that -1 can stand for none, since 0 is already the arrow.
    const QCursor *cursor = QApplication::overrideCursor();
    return cursor ? int(cursor->shape()) : -1;
}

// Only visible dialogs count, so one that is closed but not yet deleted does not.
bool fileDialogShown()
{
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<const QFileDialog *>(widget) && widget->isVisible())
            return true;
    }
    return false;
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Lets the event through, so the widget still paints as usual.
        return false;
    }
    int paints = 0;
};

// The real loading step, looked at from inside: what the user sees while it runs.
class WatchedOpener : public PictureOpener
{
public:
    // Keeps a reference to the counter, which therefore has to outlive the opener.
    WatchedOpener(QWidget *parent, const PaintCounter &painted)
        : PictureOpener(parent)
        , m_painted(painted)
    {}

    // Both choose() and take() come through here, so the state is noted at the moment reading
    // starts. The base class then does the real reading, and the caller gets its true result. The
    // method is const, hence the mutable fields.
    QPixmap load(const QString &path) const override
    {
        ++loads;
        shapeWhileLoading = overrideShape();
        dialogWhileLoading = fileDialogShown();
        // Measured against the count at the time of the answer; paints from when the panel was
        // first shown do not count.
        paintedBeforeLoading = m_painted.paints > paintsWhenAnswered;
        return PictureOpener::load(path);
    }

    mutable int loads = 0;
    // This and the next two fields start with values that the test rejects, so a load that noted
    // nothing cannot pass. -2 is neither a cursor shape nor the -1 for no cursor.
    mutable int shapeWhileLoading = -2;
    mutable bool dialogWhileLoading = true;
    mutable bool paintedBeforeLoading = false;
    int paintsWhenAnswered = 0;

private:
    const PaintCounter &m_painted;
};

// The coming warning box's text and the cursor it shows with; it is answered.
struct WarningWatch
{
    int shape = -2;
    QString text;

    // Call it before the step that brings up the box, because that step waits for the answer. The
    // callback holds this object, which must live until the box is answered. Shape and text are
    // read before reject() closes the box.
    void watch()
    {
        answerModal<ZibMessageBox>([this](ZibMessageBox *box) {
            shape = overrideShape();
            text = box->text();
            box->reject();
        });
    }
};

} // namespace

class TestPictureOpener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void busyOnlyWhileReading_data();
    void busyOnlyWhileReading();
    void panelsLeaveNoBusyCursor_data();
    void panelsLeaveNoBusyCursor();

private:
    // What the user picks for @p outcome: a picture, a file that is none, or nothing.
    QString chosenFile(const QString &outcome) const;

    QTemporaryDir m_dir;
};

// An outcome other than "picture" and "refused" gives an empty path, which the callers treat as
// cancelling the dialog.
QString TestPictureOpener::chosenFile(const QString &outcome) const
{
    if (outcome == QLatin1String("picture"))
        return TestPictures::savedPicture(m_dir, QStringLiteral("photo.png"),
                                          TestPictures::regionsPicture(QSize(120, 80)));
    // The name ends in .png but the content is plain text, so the file can be picked like a
    // picture and fails only when it is read.
    if (outcome == QLatin1String("refused"))
        return PictureBytes::savedBytes(m_dir, QStringLiteral("notes.png"), "just words\n");
    return QString();
}

void TestPictureOpener::initTestCase()
{
    // Sends the standard paths to Qt's test locations, away from the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    IconGroupWidget::setPackageDirectory(m_dir.filePath(QStringLiteral("no-covers")));
}

void TestPictureOpener::cleanup()
{
    // Whatever a failure left behind, the next row starts with the normal cursor.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    // Objects given to deleteLater() normally wait for an event loop. Deleting them now keeps one
    // row's dialogs and boxes out of the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestPictureOpener::busyOnlyWhileReading_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("way"); // chosen in the dialog, or dropped or pasted
    QTest::newRow("picture") << "picture"
                             << "dialog";
    QTest::newRow("refused file") << "refused"
                                  << "dialog";
    QTest::newRow("cancelled dialog") << "cancelled"
                                      << "dialog";
    // What is dropped or pasted is read as a chosen file is.
    for (const char *way : {"file", "data"}) {
        QTest::addRow("picture offered as %s", way) << "picture" << way;
        QTest::addRow("refused %s offered", way) << "refused" << way;
    }
}

// One body serves all the ways in: the answer or the offer is prepared first, the opener runs, and
// the notes it took while loading are compared afterwards.
void TestPictureOpener::busyOnlyWhileReading()
{
    QFETCH(QString, outcome);
    QFETCH(QString, way);

    const QString path = chosenFile(outcome);

    QWidget panel;
    panel.resize(300, 200);
    panel.show();
    // The panel has to be on screen, or it would get no paint events to count.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const PaintCounter painted(&panel);
    WatchedOpener opener(&panel, painted);
    WarningWatch warning;
    if (outcome == QLatin1String("refused"))
        warning.watch();

    QPixmap picture;
    if (way == QLatin1String("dialog")) {
        // Set up ahead of choose(), which does not return until the dialog is answered.
        answerModal<QFileDialog>([&](QFileDialog *dialog) {
            // Taken while the dialog is still open, so only a repaint after the answer can raise
            // the count above it.
            opener.paintsWhenAnswered = painted.paints;
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            // The object name of the line edit in Qt's own file dialog; a native dialog has no
            // such child.
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog *>(dialog)->accept();
        });
        picture = opener.choose();
    } else {
        QMimeData mime;
        // The bytes are labelled image/png in the refused row too, where they are only words, so
        // the label alone must not make them a picture.
        if (way == QLatin1String("data")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            mime.setData(QStringLiteral("image/png"), file.readAll());
        } else {
            mime.setUrls({QUrl::fromLocalFile(path)});
        }
        // There is no dialog to answer here, so the count is taken right before the offer is
        // handed over.
        opener.paintsWhenAnswered = painted.paints;
        picture = opener.take(PictureOffer::from(&mime));
    }
    QCOMPARE(picture.isNull(), outcome != QLatin1String("picture"));
    // A cancelled dialog must not reach load() at all, and each other row must read its file
    // exactly once.
    QCOMPARE(opener.loads, outcome == QLatin1String("cancelled") ? 0 : 1);
    if (opener.loads) {
        QCOMPARE(opener.shapeWhileLoading, int(Qt::WaitCursor));
        QVERIFY(!opener.dialogWhileLoading);
        QVERIFY(opener.paintedBeforeLoading);
    }
    if (outcome == QLatin1String("refused")) {
        QCOMPARE(warning.text, qtTrId("ID_InvalidImage"));
        // The warning waits for an answer with the normal cursor.
        QCOMPARE(warning.shape, -1);
    }
    QCOMPARE(overrideShape(), -1);
}

void TestPictureOpener::panelsLeaveNoBusyCursor_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("outcome");
    for (const char *panel : {"avatar maker", "cover picker"}) {
        for (const char *outcome : {"picture", "refused", "cancelled"})
            QTest::addRow("%s, %s", panel, outcome) << panel << outcome;
    }
}

// Runs the real panels through their own buttons. Nothing looks inside the loading here; what
// counts is the cursor once the click has returned.
void TestPictureOpener::panelsLeaveNoBusyCursor()
{
    QFETCH(QString, panel);
    QFETCH(QString, outcome);

    const QString path = chosenFile(outcome);

    std::unique_ptr<QWidget> shown;
    const char *button = "pushButton_local";
    if (panel == QLatin1String("avatar maker")) {
        shown = std::make_unique<MakeAvatarWidget>(nullptr, SquareAvatar);
    } else {
        shown = std::make_unique<ConverLocalPageWidget>(false);
        button = "uploadButton";
    }
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    DialogSeen seen;
    // The answers are arranged before the click, because click() runs the button's slot at once
    // and would otherwise wait in the dialog.
    answerFileDialog(path, &seen);
    WarningSeen warning;
    if (outcome == QLatin1String("refused"))
        answerWarning(&warning);
    WidgetProbe::child<QPushButton>(*shown, button)->click();
    // Without a dialog the cursor check below would pass with nothing having been tried.
    QVERIFY(seen.shown);
    QCOMPARE(warning.text.isEmpty(), outcome != QLatin1String("refused"));
    QCOMPARE(overrideShape(), -1);
}

QTEST_MAIN(TestPictureOpener)
#include "tst_pictureopener.moc"
