// What a screen reader says of the panels' controls in each language: every interactive
// control has a name from the catalogue, and the icon-only zoom buttons also a tooltip and a
// description in words.

#include "converlocalpagewidget.h"
#include "makeavatarwidget.h"

#include <icongroupwidget.h>
#include <zibutils.h>

#include <QAccessible>
#include <QTabBar>
#include <QtTest>

#include <memory>

class TestAccessibleNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controlHasName_data();
    void controlHasName();

private:
    QTemporaryDir m_dir;
};

void TestAccessibleNames::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    IconGroupWidget::setPackageDirectory(m_dir.filePath(QStringLiteral("no-covers")));
}

void TestAccessibleNames::controlHasName_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<QByteArray>("control");
    // For the icon-only buttons: the name, which is also the tooltip; empty for the rest.
    QTest::addColumn<QString>("words");

    struct Case
    {
        bool cover;
        const char *control;
        const char *english;
        const char *german;
    };
    const Case cases[] = {
        {false, "graphicsView", "", ""},
        {false, "horizontalSlider", "", ""},
        {false, "pushButton_zoomin", "Zoom out", "Verkleinern"},
        {false, "pushButton_zoomout", "Zoom in", "Vergrößern"},
        {false, "comboBox_camera", "", ""},
        {false, "pushButton_local", "", ""},
        {false, "pushButton_camera", "", ""},
        {false, "pushButton_take", "", ""},
        {false, "pushButton_back", "", ""},
        {false, "pushButton_ok", "", ""},
        {false, "pushButton_cancel", "", ""},
        {false, "pushButton_LoadImage", "", ""},
        {false, "pushButton_Autodyne", "", ""},
        {false, "pushButton_CoverLibrary", "", ""},
        {false, "pIconGroupWidget", "", ""},
        {true, "localPageView", "", ""},
        {true, "zoomSlider", "", ""},
        {true, "zoomInButton", "Zoom out", "Verkleinern"},
        {true, "zoomOutButton", "Zoom in", "Vergrößern"},
        {true, "uploadButton", "", ""},
        {true, "IM_GreenBgWhiteText_Button", "", ""},
        {true, "IM_WhiteBgBlackText_Button", "", ""},
        // The featured covers' grid, which has no object name of its own.
        {true, "IconGroupWidget", "", ""},
        // Its tabs, named by their titles.
        {true, "QTabBar", "", ""},
    };
    for (const char *language : {"en", "de"}) {
        for (const Case &c : cases) {
            QTest::addRow("%s: %s, %s", language, c.cover ? "cover picker" : "avatar maker",
                          c.control)
                << QString::fromLatin1(language) << c.cover << QByteArray(c.control)
                << QString::fromUtf8(qstrcmp(language, "de") == 0 ? c.german : c.english);
        }
    }
}

void TestAccessibleNames::controlHasName()
{
    QFETCH(QString, language);
    QFETCH(bool, cover);
    QFETCH(QByteArray, control);
    QFETCH(QString, words);

    // As a host installs them, before it makes the panel.
    QVERIFY2(ZibUtils::installTranslations(QLocale(language)), qPrintable(language));
    std::unique_ptr<QWidget> panel;
    if (cover)
        panel = std::make_unique<ConverLocalPageWidget>(true);
    else
        panel = std::make_unique<MakeAvatarWidget>(nullptr, SquareAvatar);
    QWidget *widget = nullptr;
    if (control == "IconGroupWidget")
        widget = panel->findChild<IconGroupWidget *>();
    else if (control == "QTabBar")
        widget = panel->findChild<QTabBar *>();
    else
        widget = panel->findChild<QWidget *>(QString::fromLatin1(control));
    QVERIFY(widget);

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    if (control == "QTabBar") {
        // The featured covers and the local picture; the tab bar's scroll buttons come after.
        const int tabs = static_cast<QTabBar *>(widget)->count();
        QCOMPARE(tabs, 2);
        for (int i = 0; i < tabs; ++i) {
            const QString tab = accessible->child(i)->text(QAccessible::Name);
            QVERIFY2(!tab.trimmed().isEmpty() && !tab.startsWith(QLatin1String("ID_")),
                     qPrintable(QStringLiteral("tab %1: %2").arg(i).arg(tab)));
        }
        return;
    }
    const QString name = accessible->text(QAccessible::Name);
    QVERIFY2(!name.trimmed().isEmpty(), "no name");
    // A text missing from the catalogue comes out as its identifier.
    QVERIFY2(!name.startsWith(QLatin1String("ID_")), qPrintable(name));
    if (words.isEmpty())
        return;
    QCOMPARE(name, words);
    QCOMPARE(widget->toolTip(), words);
    const QString description = accessible->text(QAccessible::Description);
    QVERIFY2(!description.isEmpty() && !description.startsWith(QLatin1String("ID_")) &&
                 description != words,
             qPrintable(description));
}

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
