#include "modulecatalogue.h"

#include <zibutils.h>

#include <QDirIterator>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

// Every shipped language must give a text for every identifier the sources look up and the
// English catalogue lists (a missing one shows the bare identifier to the user), and a
// translation must really be one: a text left in English is a forgotten translation. The
// identifiers the module adds have their words in the module's own catalogue, and only there:
// the host's catalogue holds the host's identifiers.
class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyIdentifierHasText_data();
    void everyIdentifierHasText();
    void addedIdentifiersAreTheModulesAlone();
    void formCaptionsAreTranslated();

private:
    QString m_sourceDir;
    QSet<QString> m_identifiers;      // the host's: looked up with qtTrId
    QSet<QString> m_added;            // the module's own: looked up through ModuleCatalogue
    QMap<QString, QString> m_english; // identifier -> English text
};

namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The places a text leaves for values ("%1"), which every translation must keep.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression place(QStringLiteral("%\\d"));
    QStringList found;
    for (auto match = place.globalMatch(text); match.hasNext();)
        found << match.next().captured();
    found.sort();
    return found;
}

// The words that are the same in German and English.
const QSet<QString> kSameInGerman = {QStringLiteral("ID_OK"), QStringLiteral("ID_ok")};

// The identifiers a catalogue file lists.
QSet<QString> listedIn(const QString &path)
{
    static const QRegularExpression listed(QStringLiteral("<message id=\"(ID_[A-Za-z0-9_]+)\""));
    QSet<QString> ids;
    const QString text = readAll(path);
    for (auto match = listed.globalMatch(text); match.hasNext();)
        ids.insert(match.next().captured(1));
    return ids;
}

// The text of @p id: the module's own words for the identifiers it adds, the installed
// catalogue's for the rest.
QString textOf(const QString &id, bool added)
{
    const QByteArray key = id.toLatin1();
    return added ? ModuleCatalogue::text(key.constData()) : qtTrId(key.constData());
}

} // namespace

void TestCatalogue::initTestCase()
{
    m_sourceDir = qEnvironmentVariable("AVATARKIT_SOURCE_DIR");
    QVERIFY(!m_sourceDir.isEmpty());
    const QRegularExpression lookUp(
        QStringLiteral("(qtTrId|ModuleCatalogue::text)\\(\"(ID_[A-Za-z0-9_]+)\""));
    for (const char *folder :
         {"avatarmaker", "coverpicker", "imagewidgets", "preferences", "host", "demo"}) {
        QDirIterator it(m_sourceDir + QLatin1Char('/') + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString text = readAll(it.next());
            for (auto match = lookUp.globalMatch(text); match.hasNext();) {
                const QRegularExpressionMatch found = match.next();
                (found.captured(1) == QLatin1String("qtTrId") ? m_identifiers : m_added)
                    .insert(found.captured(2));
            }
        }
    }
    // The avatar maker alone looks up more than a dozen of the host's, and the module adds ten
    // and more.
    QVERIFY(m_identifiers.size() > 12);
    QVERIFY(m_added.size() >= 10);

    QVERIFY(ZibUtils::installTranslations(QLocale(QLocale::English)));
    m_identifiers += listedIn(m_sourceDir + QStringLiteral("/translations/avatarkit_en.ts"));
    m_added += listedIn(m_sourceDir + QStringLiteral("/translations/avatarkit-module_en.ts"));
    for (const QString &id : qAsConst(m_identifiers))
        m_english.insert(id, textOf(id, false));
    for (const QString &id : qAsConst(m_added))
        m_english.insert(id, textOf(id, true));
}

void TestCatalogue::everyIdentifierHasText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("English") << QLocale(QLocale::English);
    QTest::newRow("German") << QLocale(QLocale::German);
}

void TestCatalogue::everyIdentifierHasText()
{
    QFETCH(QLocale, locale);
    QVERIFY(ZibUtils::installTranslations(locale));
    const bool english = locale.language() == QLocale::English;
    for (const bool added : {false, true}) {
        for (const QString &id : added ? m_added : m_identifiers) {
            const QString text = textOf(id, added);
            QVERIFY2(text != id && !text.trimmed().isEmpty(), qPrintable(id));
            if (english)
                continue;
            if (!kSameInGerman.contains(id))
                QVERIFY2(text != m_english.value(id), qPrintable(id + QLatin1String(": ") + text));
            QVERIFY2(placeholders(text) == placeholders(m_english.value(id)),
                     qPrintable(id + QLatin1String(": ") + text));
        }
    }
}

void TestCatalogue::addedIdentifiersAreTheModulesAlone()
{
    // Looked up one way only, and worded in one catalogue only: a host's catalogue, written for
    // the host's identifiers, must be all a host needs, and the module carries none of them.
    const QSet<QString> both = QSet<QString>(m_identifiers).intersect(m_added);
    QVERIFY2(both.isEmpty(), qPrintable(both.values().join(QLatin1Char(' '))));
    for (const char *language : {"en", "de"}) {
        const QString dir = m_sourceDir + QStringLiteral("/translations/");
        const QSet<QString> own =
            listedIn(dir + QStringLiteral("avatarkit-module_%1.ts").arg(QLatin1String(language)));
        QCOMPARE(own, m_added);
        const QSet<QString> hosts =
            listedIn(dir + QStringLiteral("avatarkit_%1.ts").arg(QLatin1String(language)));
        const QSet<QString> moved = QSet<QString>(hosts).intersect(m_added);
        QVERIFY2(moved.isEmpty(), qPrintable(moved.values().join(QLatin1Char(' '))));
    }
}

void TestCatalogue::formCaptionsAreTranslated()
{
    // The form's own texts that stay visible (the cover start page's buttons, the 16:9
    // preview's caption) are translated under the form's context; the rest are replaced at
    // construction or are placeholders and sizes.
    const QSet<QString> replacedOrFixed = {
        QStringLiteral("Dialog"),      QStringLiteral("TextLabel"),   QStringLiteral("PushButton"),
        QStringLiteral("40px * 40px"), QStringLiteral("80px * 80px"),
    };
    QVERIFY(ZibUtils::installTranslations(QLocale(QLocale::German)));
    QFile form(m_sourceDir + QStringLiteral("/avatarmaker/makeavatarwidget.ui"));
    QVERIFY(form.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&form);
    int checked = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("string"))
            continue;
        const bool untranslated =
            xml.attributes().value(QLatin1String("notr")) == QLatin1String("true");
        const QString text = xml.readElementText();
        if (untranslated || text.isEmpty() || replacedOrFixed.contains(text))
            continue;
        const QString german = QCoreApplication::translate("Widget", text.toUtf8().constData());
        QVERIFY2(german != text, qPrintable(text));
        ++checked;
    }
    QVERIFY(!xml.hasError());
    QVERIFY(checked >= 4);
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
