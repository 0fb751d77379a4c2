/*
 * Tests the signed-in user id and the avatar store behind it, both process-wide singletons.
 * Avatars go through setUserAvatar and getUserAvatar, and the files on disk are checked beside
 * them. For the restart test the executable runs itself again: main sees the flag, prints the
 * avatar's size and first pixel instead of running tests, and the parent compares that line. Each
 * test leaves the folder empty and nobody signed in for the next.
 */
#include <avatarmanager.h>
#include <coreengine.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QtMath>

#include "childprocess.h"

#include <cmath>
#include <cstdio>

namespace {

const char kChildFlag[] = "--print-avatar-of";
const QColor kPlaceholderGrey(0xC8, 0xCD, 0xD6);

QString avatarFile(quint64 uid)
{
    // Mirrors the store's layout on disk, so user 41 maps to avatars/41.png under the application
    // data folder. If the store's naming changes, this has to follow.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/avatars/") + QString::number(uid) + QStringLiteral(".png");
}

QPixmap filled(const QColor &colour)
{
    // Neither square nor 120 x 120, so the size alone tells a stored picture from the placeholder.
    QPixmap pixmap(64, 48);
    pixmap.fill(colour);
    return pixmap;
}

// A later run of the host: a fresh process signs the user in and asks for the avatar.
int printAvatarOf(quint64 uid)
{
    ZibEngine::CoreEngine::instance()->setCurrentUserId(uid);
    const QImage avatar =
        AvatarManager::instance().getUserAvatar(AvatarManager::kCurrentUser).toImage();
    // The parent compares this text exactly; a 64 x 48 blue avatar prints as "64x48 #0000ff".
    std::printf("%dx%d %s\n", avatar.width(), avatar.height(),
                qPrintable(avatar.pixelColor(0, 0).name()));
    return 0;
}

} // namespace

class TestAvatarManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void signingInIsSignalledOnce();
    void placeholderWithoutStoredAvatar_data();
    void placeholderWithoutStoredAvatar();
    void storedAvatarSurvivesARestart();
    void nullAvatarRemovesTheStoredOne();
};

void TestAvatarManager::initTestCase()
{
    // Deletes the whole folder, so test mode must already be on; main sets it before any test
    // runs.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/avatars"))
        .removeRecursively();
}

void TestAvatarManager::cleanup()
{
    // Runs after every test function and data row. Signing out matters too:
    // signingInIsSignalledOnce expects to start from id 0.
    initTestCase();
    ZibEngine::CoreEngine::instance()->setCurrentUserId(0);
}

void TestAvatarManager::signingInIsSignalledOnce()
{
    ZibEngine::CoreEngine *engine = ZibEngine::CoreEngine::instance();
    QCOMPARE(engine, ZibEngine::CoreEngine::instance());
    QCOMPARE(engine->currentUserId(), quint64(0));
    QSignalSpy spy(engine, &ZibEngine::CoreEngine::currentUserIdChanged);

    engine->setCurrentUserId(Q_UINT64_C(9007199254740993)); // beyond a double's exact range
    engine->setCurrentUserId(Q_UINT64_C(9007199254740993));
    QCOMPARE(engine->currentUserId(), Q_UINT64_C(9007199254740993));
    // The second call sets the id already held, so it must not signal. Passed through a double,
    // the id would come back as 9007199254740992.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().value<quint64>(), Q_UINT64_C(9007199254740993));
}

void TestAvatarManager::placeholderWithoutStoredAvatar_data()
{
    QTest::addColumn<quint64>("signedIn");
    QTest::addColumn<quint64>("asked");
    // Id 0 means nobody is signed in, so the alias has no user to resolve to and must still give
    // the placeholder.
    QTest::newRow("nobody signed in") << quint64(0) << AvatarManager::kCurrentUser;
    QTest::newRow("signed-in user without avatar") << quint64(31) << AvatarManager::kCurrentUser;
    QTest::newRow("other user without avatar") << quint64(31) << quint64(32);
}

void TestAvatarManager::placeholderWithoutStoredAvatar()
{
    QFETCH(quint64, signedIn);
    QFETCH(quint64, asked);
    ZibEngine::CoreEngine::instance()->setCurrentUserId(signedIn);
    // Someone else's avatar must not stand in.
    AvatarManager::instance().setUserAvatar(33, filled(Qt::red));

    const QImage placeholder = AvatarManager::instance().getUserAvatar(asked).toImage();
    QCOMPARE(placeholder.size(), QSize(120, 120));
    QCOMPARE(placeholder.pixelColor(0, 0), kPlaceholderGrey);
    QCOMPARE(placeholder.pixelColor(119, 119), kPlaceholderGrey);
    // The head and the shoulders are white.
    QCOMPARE(placeholder.pixelColor(60, 46), QColor(Qt::white));
    QCOMPARE(placeholder.pixelColor(60, 95), QColor(Qt::white));
    // Just inside the inscribed circle it is grey all round: a circular preview's edge never
    // runs into the white shoulders.
    for (int degrees = 0; degrees < 360; degrees += 3) {
        const double angle = qDegreesToRadians(double(degrees));
        // Radius 58 around (60, 60) stays two pixels inside the circle: 0 degrees gives (118, 60),
        // 90 gives (60, 118) and 180 gives (2, 60). The coordinates stay within 2 to 118, so the
        // cast never leaves the image.
        const QPoint at(int(60 + 58 * std::cos(angle)), int(60 + 58 * std::sin(angle)));
        QVERIFY2(placeholder.pixelColor(at) == kPlaceholderGrey,
                 qPrintable(QString::number(degrees)));
    }
}

void TestAvatarManager::storedAvatarSurvivesARestart()
{
    ZibEngine::CoreEngine::instance()->setCurrentUserId(41);
    QSignalSpy spy(&AvatarManager::instance(), &AvatarManager::userAvatarChanged);
    AvatarManager::instance().setUserAvatar(AvatarManager::kCurrentUser, filled(Qt::blue));
    QCOMPARE(spy.count(), 1);
    // The signal carries the real id, not the alias the avatar was set with.
    QCOMPARE(spy.first().first().value<quint64>(), quint64(41));
    QVERIFY(QFile::exists(avatarFile(41)));
    QCOMPARE(AvatarManager::instance().getUserAvatar(41).toImage().pixelColor(0, 0),
             QColor(Qt::blue));

    // The child shares no memory with this process, so it can know the picture only from the file.
    const ChildProcess::Result child =
        ChildProcess::runSelf({QString::fromLatin1(kChildFlag), QStringLiteral("41")});
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(child.output.trimmed(), QByteArray("64x48 #0000ff"));
}

void TestAvatarManager::nullAvatarRemovesTheStoredOne()
{
    AvatarManager::instance().setUserAvatar(42, filled(Qt::green));
    QVERIFY(QFile::exists(avatarFile(42)));

    AvatarManager::instance().setUserAvatar(42, QPixmap());
    QVERIFY(!QFile::exists(avatarFile(42)));
    // With the file gone the store must fall back to the placeholder, not hand out the green
    // picture from memory.
    QCOMPARE(AvatarManager::instance().getUserAvatar(42).toImage().pixelColor(0, 0),
             kPlaceholderGrey);
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Comes before the branch so that parent and child use the same test folder, away from the
    // user's real data.
    QStandardPaths::setTestModeEnabled(true);
    if (argc == 3 && qstrcmp(argv[1], kChildFlag) == 0)
        return printAvatarOf(QByteArray(argv[2]).toULongLong());
    TestAvatarManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_avatarmanager.moc"
