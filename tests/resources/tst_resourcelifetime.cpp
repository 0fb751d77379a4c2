/*
 * Loads the library at run time and checks that its embedded pictures can be opened while it is
 * loaded and are gone after unloading.
 */
#include <QFile>
#include <QLibrary>
#include <QtTest>

// The collection belongs to the library: present exactly while the library is loaded.
class TestResourceLifetime : public QObject
{
    Q_OBJECT

private slots:
    void imagesComeAndGoWithTheLibrary();
};

void TestResourceLifetime::imagesComeAndGoWithTheLibrary()
{
    const QString path = QStringLiteral(":/images/local.svg");
    // Fails if the pictures are already present, in which case the later checks would prove
    // nothing about loading.
    QVERIFY(!QFile::exists(path));

    QLibrary library(QStringLiteral(AVATARKIT_LIBRARY_FILE));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    QVERIFY(QFile::exists(path));
    QVERIFY(QFile::exists(QStringLiteral(":/images/microlecture_default_cover.png")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("<svg"));
    // Closed before unloading, since the resource data lives in the library's memory.
    file.close();

    QVERIFY2(library.unload(), qPrintable(library.errorString()));
    QVERIFY(!library.isLoaded());
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(QStringLiteral(":/images/microlecture_default_cover.png")));
}

QTEST_GUILESS_MAIN(TestResourceLifetime)
#include "tst_resourcelifetime.moc"
