#include <QDirIterator>
#include <QRegularExpression>
#include <QTranslator>
#include <QtTest>

// Every text identifier the module's sources look up must have an English text in the host's
// catalogue; a missing one would show the bare identifier to the user.
class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void everyIdentifierHasEnglishText();
};

void TestCatalogue::everyIdentifierHasEnglishText()
{
    QTranslator catalogue;
    QVERIFY2(catalogue.load(QStringLiteral(AVATARKIT_CATALOGUE)), AVATARKIT_CATALOGUE);
    QCoreApplication::installTranslator(&catalogue);

    const QString sourceDir = qEnvironmentVariable("AVATARKIT_SOURCE_DIR");
    QVERIFY(!sourceDir.isEmpty());
    const QRegularExpression lookUp(QStringLiteral("qtTrId\\(\"(ID_[A-Za-z0-9_]+)\""));
    QSet<QString> identifiers;
    for (const char *folder :
         {"avatarmaker", "coverpicker", "imagewidgets", "preferences", "host", "demo"}) {
        QDirIterator it(sourceDir + QLatin1Char('/') + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = lookUp.globalMatch(text); match.hasNext();)
                identifiers.insert(match.next().captured(1));
        }
    }
    // The avatar maker alone looks up more than a dozen.
    QVERIFY(identifiers.size() > 12);
    for (const QString &id : qAsConst(identifiers)) {
        const QString english = qtTrId(id.toLatin1().constData());
        QVERIFY2(english != id && !english.isEmpty(), qPrintable(id));
    }
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
