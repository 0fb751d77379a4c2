// The module's catalogues as a host installs them: from the library's own resources, by locale,
// with English for a language that is not shipped.
#include <zibutils.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QtTest>

namespace {

// Records, at each language change the application announces to its objects, what a widget
// retranslating itself then reads from each catalogue.
class LanguageChangeRecorder : public QObject
{
public:
    QStringList seen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
            seen.append(qtTrId("ID_back") + QLatin1Char('|') +
                        QCoreApplication::translate("Widget", "Autodyne"));
        return false;
    }
};

} // namespace

class TestInstallTranslations : public QObject
{
    Q_OBJECT

private slots:
    void installsLanguageOfLocale_data();
    void installsLanguageOfLocale();
    void secondCallReplacesFirst();
    void announcesLanguageChange_data();
    void announcesLanguageChange();
};

void TestInstallTranslations::installsLanguageOfLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("back");   // an identifier text
    QTest::addColumn<QString>("camera"); // a caption of the avatar maker's form
    QTest::addColumn<QString>("busy");   // a caption of a host widget

    const QString english[] = {QStringLiteral("Back"), QStringLiteral("Camera"),
                               QStringLiteral("Loading covers…")};
    const QString german[] = {QStringLiteral("Zurück"), QStringLiteral("Kamera"),
                              QStringLiteral("Titelbilder werden geladen…")};
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << true << german[0]
                            << german[1] << german[2];
    QTest::newRow("German of Austria, by its language")
        << QLocale(QLocale::German, QLocale::Austria) << true << german[0] << german[1]
        << german[2];
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << true
                             << english[0] << english[1] << english[2];
    QTest::newRow("C locale speaks English")
        << QLocale::c() << true << english[0] << english[1] << english[2];
    QTest::newRow("French is not shipped") << QLocale(QLocale::French, QLocale::France) << false
                                           << english[0] << english[1] << english[2];
    QTest::newRow("Chinese is not shipped") << QLocale(QLocale::Chinese, QLocale::China) << false
                                            << english[0] << english[1] << english[2];
}

void TestInstallTranslations::installsLanguageOfLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(bool, found);
    QFETCH(QString, back);
    QFETCH(QString, camera);
    QFETCH(QString, busy);

    QCOMPARE(ZibUtils::installTranslations(locale), found);
    QCOMPARE(qtTrId("ID_back"), back);
    QCOMPARE(QCoreApplication::translate("Widget", "Autodyne"), camera);
    QCOMPARE(QCoreApplication::translate("IconGroupWidget", "Loading covers…"), busy);
}

void TestInstallTranslations::secondCallReplacesFirst()
{
    // The English caption catalogue has no text for the cover library's busy line, the German
    // one has: a German set left behind by the first call would still answer.
    QVERIFY(ZibUtils::installTranslations(QLocale(QLocale::German)));
    QVERIFY(ZibUtils::installTranslations(QLocale(QLocale::English)));
    QCOMPARE(QCoreApplication::translate("IconGroupWidget", "Loading covers…"),
             QStringLiteral("Loading covers…"));
    QCOMPARE(qtTrId("ID_cancel"), QStringLiteral("Cancel"));
}

void TestInstallTranslations::announcesLanguageChange_data()
{
    QTest::addColumn<QLocale>("from");
    QTest::addColumn<QLocale>("to");
    QTest::addColumn<QString>("texts"); // an identifier text and a caption of the form
    QTest::newRow("English to German")
        << QLocale(QLocale::English) << QLocale(QLocale::German) << "Zurück|Kamera";
    QTest::newRow("German to English")
        << QLocale(QLocale::German) << QLocale(QLocale::English) << "Back|Camera";
    QTest::newRow("German to French, not shipped")
        << QLocale(QLocale::German) << QLocale(QLocale::French) << "Back|Camera";
}

void TestInstallTranslations::announcesLanguageChange()
{
    QFETCH(QLocale, from);
    QFETCH(QLocale, to);
    QFETCH(QString, texts);
    ZibUtils::installTranslations(from);
    // Widgets that retranslate themselves learn of the new catalogues through the application:
    // the last announcement comes once both new catalogues answer.
    LanguageChangeRecorder recorder;
    QCoreApplication::instance()->installEventFilter(&recorder);
    ZibUtils::installTranslations(to);
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::LanguageChange);
    QCoreApplication::instance()->removeEventFilter(&recorder);
    QVERIFY(!recorder.seen.isEmpty());
    QCOMPARE(recorder.seen.last(), texts);
}

QTEST_GUILESS_MAIN(TestInstallTranslations)
#include "tst_installtranslations.moc"
