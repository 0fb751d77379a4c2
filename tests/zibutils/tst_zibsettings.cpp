#include <zibsettings.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include "childprocess.h"

#include <cstdlib>

namespace {

// The test binary doubles as the "other process": started with one of these arguments it does a
// single store operation and leaves.
const char kWriteAndCrash[] = "--write-and-crash";
const char kRead[] = "--read";
const char kWrite[] = "--write";
constexpr int kCrashExitCode = 42;

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

void uploadRow(const char *name, const char *home, bool pictures, const char *stored,
               const char *existing, const char *expected)
{
    QTest::newRow(name) << QString::fromLatin1(home) << pictures << QString::fromLatin1(stored)
                        << QString::fromLatin1(existing) << QString::fromLatin1(expected);
}

} // namespace

class TstZibSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void valueWrittenByCrashingProcessIsReadHere_data();
    void valueWrittenByCrashingProcessIsReadHere();
    void valueWrittenHereIsReadByLaterProcess();
    void valueWrittenByOtherProcessIsSeenAndKept();
    void sameValueAgainLeavesTheFileAlone();
    void ownValueSetAgainOverOtherProcessIsWritten();
    void valuesOfTheEarlierIniFileAreTakenOver();
    void removedValueReadsAsDefault();
    void namedStoresAreKeptApart();
    void storeFileStaysInConfigFolder_data();
    void storeFileStaysInConfigFolder();
    void uploadPathIsAlwaysAFolderThatExists_data();
    void uploadPathIsAlwaysAFolderThatExists();
    void uploadPathRemembersTheChosenFile();
};

void TstZibSettings::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(QDir(configFolder()).removeRecursively());
}

void TstZibSettings::valueWrittenByCrashingProcessIsReadHere_data()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("default store") << QString();
    QTest::newRow("named store") << QStringLiteral("crash-store");
}

void TstZibSettings::valueWrittenByCrashingProcessIsReadHere()
{
    QFETCH(QString, store);
    const QString value = QStringLiteral("[{\"uid\":\"18446744073709551615\"}] ünï");
    const ChildProcess::Result child = ChildProcess::runSelf(
        {QString::fromLatin1(kWriteAndCrash), store, QStringLiteral("AutoCreateAvatar"), value});
    // The child ends without any destructor or flush, as a crash would.
    QCOMPARE(child.exitCode, kCrashExitCode);
    // This process has not opened the store yet, so it reads what is on disk.
    QCOMPARE(ZibSettings::instance(store)
                 ->getSetting(QStringLiteral("AutoCreateAvatar"), QString())
                 .toString(),
             value);
}

void TstZibSettings::valueWrittenHereIsReadByLaterProcess()
{
    const QString store = QStringLiteral("later-process");
    ZibSettings::instance(store)->setSetting(QStringLiteral("key"), QStringLiteral("written here"));
    const ChildProcess::Result child =
        ChildProcess::runSelf({QString::fromLatin1(kRead), store, QStringLiteral("key")});
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(QString::fromUtf8(child.output), QStringLiteral("written here"));
}

void TstZibSettings::valueWrittenByOtherProcessIsSeenAndKept()
{
    const QString store = QStringLiteral("two-processes");
    ZibSettings *here = ZibSettings::instance(store);
    here->setSetting(QStringLiteral("mine"), QStringLiteral("before"));
    QCOMPARE(here->getSetting(QStringLiteral("theirs")), QVariant());
    const ChildProcess::Result child = ChildProcess::runSelf(
        {QString::fromLatin1(kWrite), store, QStringLiteral("theirs"), QStringLiteral("child")});
    QCOMPARE(child.exitCode, 0);
    // This process's next write keeps the child's value instead of writing back its old copy,
    // and reads it without reopening the store.
    here->setSetting(QStringLiteral("mine"), QStringLiteral("after"));
    const ChildProcess::Result reader =
        ChildProcess::runSelf({QString::fromLatin1(kRead), store, QStringLiteral("theirs")});
    QCOMPARE(QString::fromUtf8(reader.output), QStringLiteral("child"));
    QCOMPARE(here->getSetting(QStringLiteral("theirs")).toString(), QStringLiteral("child"));
}

void TstZibSettings::sameValueAgainLeavesTheFileAlone()
{
    ZibSettings *store = ZibSettings::instance(QStringLiteral("same-again"));
    store->setSetting(QStringLiteral("folder"), QStringLiteral("/home/u/Pictures/a.jpg"));
    // The file as another tool might have laid it out: the same values, other bytes. A write
    // would put the store's own layout back.
    QFile file(store->fileName());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray laidOut = "{ \"folder\" : \"/home/u/Pictures/a.jpg\" }\n";
    file.write(laidOut);
    file.close();
    store->setSetting(QStringLiteral("folder"), QStringLiteral("/home/u/Pictures/a.jpg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), laidOut);
    file.close();
    // A new value is written.
    store->setSetting(QStringLiteral("folder"), QStringLiteral("/home/u/Pictures/b.jpg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("b.jpg"));
}

void TstZibSettings::ownValueSetAgainOverOtherProcessIsWritten()
{
    const QString store = QStringLiteral("set-back");
    ZibSettings *here = ZibSettings::instance(store);
    here->setSetting(QStringLiteral("key"), QStringLiteral("mine"));
    const ChildProcess::Result child = ChildProcess::runSelf(
        {QString::fromLatin1(kWrite), store, QStringLiteral("key"), QStringLiteral("theirs")});
    QCOMPARE(child.exitCode, 0);
    // Still "mine" in this process's last copy, but no longer in the file: it must be written.
    here->setSetting(QStringLiteral("key"), QStringLiteral("mine"));
    const ChildProcess::Result reader =
        ChildProcess::runSelf({QString::fromLatin1(kRead), store, QStringLiteral("key")});
    QCOMPARE(QString::fromUtf8(reader.output), QStringLiteral("mine"));
}

void TstZibSettings::valuesOfTheEarlierIniFileAreTakenOver()
{
    // What an earlier version left: the store's values in an INI file of the same base name.
    {
        QSettings earlier(QDir(configFolder()).filePath(QStringLiteral("store-legacy.ini")),
                          QSettings::IniFormat);
        earlier.setValue(QStringLiteral("AutoCreateAvatar"), QStringLiteral("[{\"uid\":\"7\"}]"));
        earlier.setValue(QStringLiteral("UploadFilesPath"), QStringLiteral("/home/u/ä.jpg"));
    }
    ZibSettings *store = ZibSettings::instance(QStringLiteral("legacy"));
    QCOMPARE(store->getSetting(QStringLiteral("AutoCreateAvatar")).toString(),
             QStringLiteral("[{\"uid\":\"7\"}]"));
    QCOMPARE(store->getSetting(QStringLiteral("UploadFilesPath")).toString(),
             QStringLiteral("/home/u/ä.jpg"));
    // Taken over into the store's own file, which a later process reads.
    const ChildProcess::Result reader = ChildProcess::runSelf(
        {QString::fromLatin1(kRead), QStringLiteral("legacy"), QStringLiteral("UploadFilesPath")});
    QCOMPARE(QString::fromUtf8(reader.output), QStringLiteral("/home/u/ä.jpg"));
}

void TstZibSettings::removedValueReadsAsDefault()
{
    const QString store = QStringLiteral("removal");
    ZibSettings::instance(store)->setSetting(QStringLiteral("gone"), QStringLiteral("soon"));
    ZibSettings::instance(store)->setSetting(QStringLiteral("kept"), QStringLiteral("here"));
    ZibSettings::instance(store)->removeSetting(QStringLiteral("gone"));
    const ChildProcess::Result gone =
        ChildProcess::runSelf({QString::fromLatin1(kRead), store, QStringLiteral("gone")});
    const ChildProcess::Result kept =
        ChildProcess::runSelf({QString::fromLatin1(kRead), store, QStringLiteral("kept")});
    QCOMPARE(QString::fromUtf8(gone.output), QString());
    QCOMPARE(QString::fromUtf8(kept.output), QStringLiteral("here"));
    QCOMPARE(ZibSettings::instance(store)->getSetting(QStringLiteral("gone"), 5).toInt(), 5);
}

void TstZibSettings::namedStoresAreKeptApart()
{
    ZibSettings *def = ZibSettings::instance();
    ZibSettings *a = ZibSettings::instance(QStringLiteral("alpha"));
    ZibSettings *b = ZibSettings::instance(QStringLiteral("beta"));
    QCOMPARE(ZibSettings::instance(QString()), def);
    QCOMPARE(ZibSettings::instance(QStringLiteral("alpha")), a);
    QVERIFY(a != b && a != def);
    QVERIFY(a->fileName() != b->fileName());
    // No name, not even that of the default store's own file, reaches the default store.
    for (const QString &name : {QStringLiteral("settings"), QStringLiteral("settings.ini")}) {
        QVERIFY(ZibSettings::instance(name) != def);
        QVERIFY(ZibSettings::instance(name)->fileName() != def->fileName());
    }

    a->setSetting(QStringLiteral("shared"), QStringLiteral("from alpha"));
    b->setSetting(QStringLiteral("shared"), QStringLiteral("from beta"));
    QCOMPARE(a->getSetting(QStringLiteral("shared")).toString(), QStringLiteral("from alpha"));
    QCOMPARE(b->getSetting(QStringLiteral("shared")).toString(), QStringLiteral("from beta"));
    QCOMPARE(def->getSetting(QStringLiteral("shared"), QStringLiteral("none")).toString(),
             QStringLiteral("none"));
}

void TstZibSettings::storeFileStaysInConfigFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << QStringLiteral("../escaped");
    QTest::newRow("dots only") << QStringLiteral("..");
    QTest::newRow("sub folder") << QStringLiteral("a/b");
    QTest::newRow("backslash") << QStringLiteral("a\\b");
    QTest::newRow("absolute") << QStringLiteral("/tmp/evil");
    QTest::newRow("non-ASCII") << QStringLiteral("Kurs für Ärzte");
}

void TstZibSettings::storeFileStaysInConfigFolder()
{
    QFETCH(QString, name);
    ZibSettings *store = ZibSettings::instance(name);
    store->setSetting(QStringLiteral("k"), name);
    const QFileInfo file(store->fileName());
    QCOMPARE(file.absolutePath(), QFileInfo(configFolder()).absoluteFilePath());
    QVERIFY(file.exists());
    QVERIFY(store != ZibSettings::instance());
    QCOMPARE(store->getSetting(QStringLiteral("k")).toString(), name);
}

void TstZibSettings::uploadPathIsAlwaysAFolderThatExists_data()
{
    QTest::addColumn<QString>("home");     // relative to a fresh folder; "" for a missing home
    QTest::addColumn<bool>("pictures");    // whether home/Pictures exists
    QTest::addColumn<QString>("stored");   // the stored path, relative; "" for none
    QTest::addColumn<QString>("existing"); // made before asking, relative; "" for none
    QTest::addColumn<QString>("expected"); // relative; "/" for the root folder

    uploadRow("nothing stored, Pictures", "home", true, "", "", "home/Pictures");
    uploadRow("nothing stored, no Pictures", "home", false, "", "", "home");
    uploadRow("nothing stored, no home", "", false, "", "", "/");
    uploadRow("stored file", "home", true, "shots/a.jpg", "shots/a.jpg", "shots/a.jpg");
    uploadRow("stored file gone, folder left", "home", true, "shots/a.jpg", "shots", "shots");
    uploadRow("stored folder gone", "home", true, "usb/a.jpg", "", "home/Pictures");
    uploadRow("stored folder gone, no Pictures", "home", false, "usb/a.jpg", "", "home");
}

void TstZibSettings::uploadPathIsAlwaysAFolderThatExists()
{
    QFETCH(QString, home);
    QFETCH(bool, pictures);
    QFETCH(QString, stored);
    QFETCH(QString, existing);
    QFETCH(QString, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir base(root.path());
    const QString homePath = base.filePath(home.isEmpty() ? QStringLiteral("missing") : home);
    if (!home.isEmpty())
        QVERIFY(base.mkpath(home));
    if (pictures)
        QVERIFY(base.mkpath(home + QStringLiteral("/Pictures")));
    if (existing.endsWith(QLatin1String(".jpg"))) {
        QVERIFY(base.mkpath(QFileInfo(existing).path()));
        QFile file(base.filePath(existing));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (!existing.isEmpty()) {
        QVERIFY(base.mkpath(existing));
    }

    // The store has its file already; only the Pictures and home folders follow HOME.
    ZibSettings *store = ZibSettings::instance(QStringLiteral("upload"));
    store->setSetting(QStringLiteral("UploadFilesPath"),
                      stored.isEmpty() ? QString() : base.filePath(stored));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(homePath));
    const QString path = store->getUploadFilesPath();
    qputenv("HOME", oldHome);

    QCOMPARE(path, expected == QLatin1String("/") ? QDir::rootPath() : base.filePath(expected));
}

void TstZibSettings::uploadPathRemembersTheChosenFile()
{
    ZibSettings *store = ZibSettings::instance(QStringLiteral("remember"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("holiday.png"));
    QFile file(picture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Relative paths are stored absolute, so a later change of folder does not move them.
    const QString oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    store->setUploadFilesPath(QStringLiteral("holiday.png"));
    QVERIFY(QDir::setCurrent(oldCurrent));
    QCOMPARE(store->getUploadFilesPath(), picture);
}

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], kWriteAndCrash) == 0) {
        QCoreApplication app(argc, argv);
        QStandardPaths::setTestModeEnabled(true);
        const QStringList args = app.arguments(); // decoded the way QProcess encoded them
        ZibSettings::instance(args.at(2))->setSetting(args.at(3), args.at(4));
        std::_Exit(kCrashExitCode);
    }
    if (argc == 5 && qstrcmp(argv[1], kWrite) == 0) {
        QCoreApplication app(argc, argv);
        QStandardPaths::setTestModeEnabled(true);
        const QStringList args = app.arguments();
        ZibSettings::instance(args.at(2))->setSetting(args.at(3), args.at(4));
        return 0;
    }
    if (argc == 4 && qstrcmp(argv[1], kRead) == 0) {
        QCoreApplication app(argc, argv);
        QStandardPaths::setTestModeEnabled(true);
        const QStringList args = app.arguments();
        QTextStream(stdout) << ZibSettings::instance(args.at(2))->getSetting(args.at(3)).toString();
        return 0;
    }
    QCoreApplication app(argc, argv);
    TstZibSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zibsettings.moc"
