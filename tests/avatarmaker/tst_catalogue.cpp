#include <zibutils.h>

#include <QDirIterator>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

// Every shipped language must give a text for every identifier the sources look up and the
// English catalogue lists (a missing one shows the bare identifier to the user), and a
// translation must really be one: a text left in English is a forgotten translation.
class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyIdentifierHasText_data();
    void everyIdentifierHasText();
    void formCaptionsAreTranslated();

private:
    QString m_sourceDir;
    QSet<QString> m_identifiers;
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

} // namespace

void TestCatalogue::initTestCase()
{
    m_sourceDir = qEnvironmentVariable("AVATARKIT_SOURCE_DIR");
    QVERIFY(!m_sourceDir.isEmpty());
    const QRegularExpression lookUp(QStringLiteral("qtTrId\\(\"(ID_[A-Za-z0-9_]+)\""));
    for (const char *folder :
         {"avatarmaker", "coverpicker", "imagewidgets", "preferences", "host", "demo"}) {
        QDirIterator it(m_sourceDir + QLatin1Char('/') + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString text = readAll(it.next());
            for (auto match = lookUp.globalMatch(text); match.hasNext();)
                m_identifiers.insert(match.next().captured(1));
        }
    }
    // The avatar maker alone looks up more than a dozen.
    QVERIFY(m_identifiers.size() > 12);

    QVERIFY(ZibUtils::installTranslations(QLocale(QLocale::English)));
    const QRegularExpression listed(QStringLiteral("<message id=\"(ID_[A-Za-z0-9_]+)\""));
    const QString english = readAll(m_sourceDir + QStringLiteral("/translations/avatarkit_en.ts"));
    for (auto match = listed.globalMatch(english); match.hasNext();)
        m_identifiers.insert(match.next().captured(1));
    for (const QString &id : qAsConst(m_identifiers))
        m_english.insert(id, qtTrId(id.toLatin1().constData()));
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
    for (const QString &id : qAsConst(m_identifiers)) {
        const QString text = qtTrId(id.toLatin1().constData());
        QVERIFY2(text != id && !text.trimmed().isEmpty(), qPrintable(id));
        if (english)
            continue;
        if (!kSameInGerman.contains(id))
            QVERIFY2(text != m_english.value(id), qPrintable(id + QLatin1String(": ") + text));
        QVERIFY2(placeholders(text) == placeholders(m_english.value(id)),
                 qPrintable(id + QLatin1String(": ") + text));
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
