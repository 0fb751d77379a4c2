/*
 * Pins down how NickNameAvatarManager keeps its choice: as a JSON list of user ids under one
 * settings key, in which being listed means yes. Each test signs a user in, puts text under the
 * key, calls restore or needAutoCreate and reads the raw text back. This binary also acts as its
 * own later run: started with a flag and a user id, main prints the answer and the stored text
 * instead of testing.
 */
#include <nicknameavatarmanager.h>

#include <coreengine.h>
#include <zibsettings.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTest>

#include "childprocess.h"

#include <cstdio>

namespace {

const QString kKey = QStringLiteral("AutoCreateAvatar");
// Stands for "no value under the key" in the tables.
const QString kNothing = QStringLiteral("<nothing stored>");
const char kChildFlag[] = "--print-preference-of";

void signIn(quint64 uid)
{
    ZibEngine::CoreEngine::instance()->setCurrentUserId(uid);
}

QString storedText()
{
    return ZibSettings::instance(QString())->getSetting(kKey, kNothing).toString();
}

void store(const QString &text)
{
    if (text == kNothing)
        ZibSettings::instance(QString())->removeSetting(kKey);
    else
        ZibSettings::instance(QString())->setSetting(kKey, text);
}

// A later run of the client: a fresh process signs the user in and asks.
int printPreferenceOf(quint64 uid)
{
    signIn(uid);
    std::printf("%d %s\n", NickNameAvatarManager::instance()->needAutoCreate() ? 1 : 0,
                qPrintable(storedText()));
    return 0;
}

} // namespace

class TestNickNameAvatarManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void storedListDecidesAndIsRewritten_data();
    void storedListDecidesAndIsRewritten();
    void userIsReadOnEveryCall();
    void choiceReachesALaterProcess();
};

void TestNickNameAvatarManager::initTestCase()
{
    QVERIFY(NickNameAvatarManager::instance());
    QCOMPARE(NickNameAvatarManager::instance(), NickNameAvatarManager::instance());
}

// Runs after every row as well as every test, so no stored list or user leaks into the next one.
void TestNickNameAvatarManager::cleanup()
{
    store(kNothing);
    signIn(0);
}

// For a given text and user, the columns hold the answer, the text after switching on, the text
// after switching off from the same start, and the answer after that. Where the list already
// agrees with the choice, the text stays as it was, even if spaced or malformed; a change writes
// the whole list anew.
void TestNickNameAvatarManager::storedListDecidesAndIsRewritten_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<quint64>("user");
    QTest::addColumn<bool>("needed");
    QTest::addColumn<QString>("afterOn");
    QTest::addColumn<QString>("afterOff");
    QTest::addColumn<bool>("neededAfterOff");

    const QString u12 = QStringLiteral(R"([{"uid":"12"}])");
    QTest::newRow("nothing stored") << kNothing << quint64(12) << false << u12 << kNothing << false;
    QTest::newRow("empty text") << "" << quint64(12) << false << u12 << "" << false;
    QTest::newRow("empty array") << "[]" << quint64(12) << false << u12 << "[]" << false;
    QTest::newRow("others only: appended at the end")
        << R"([{"uid":"7"}])" << quint64(12) << false << R"([{"uid":"7"},{"uid":"12"}])"
        << R"([{"uid":"7"}])" << false;
    QTest::newRow("listed once") << R"([{"uid":"12"},{"uid":"7"}])" << quint64(12) << true
                                 << R"([{"uid":"12"},{"uid":"7"}])"
                                 << R"([{"uid":"7"}])" << false;
    // Switching off removes the first match only. The second 12 remains, so the answer is still
    // yes.
    QTest::newRow("listed twice: one copy goes")
        << R"([{"uid":"12"},{"uid":"7"},{"uid":"12"}])" << quint64(12) << true
        << R"([{"uid":"12"},{"uid":"7"},{"uid":"12"}])"
        << R"([{"uid":"7"},{"uid":"12"}])" << true;
    QTest::newRow("spaced text is rewritten compact")
        << "[ {\"uid\" : \"7\"},\n {\"uid\":\"12\"} ]" << quint64(7) << true
        << "[ {\"uid\" : \"7\"},\n {\"uid\":\"12\"} ]"
        << R"([{"uid":"12"}])" << false;
    QTest::newRow("uid as a JSON number reads as 0")
        << R"([{"uid":12}])" << quint64(12) << false << R"([{"uid":"0"},{"uid":"12"}])"
        << R"([{"uid":12}])" << false;
    QTest::newRow("uid as a JSON number matches user 0")
        << R"([{"uid":12}])" << quint64(0) << true << R"([{"uid":12}])"
        << "[]" << false;
    // Text that is no number, a missing uid and a bare 5 all read as 0. Removing 12 rewrites the
    // list, so these three come back as "0".
    QTest::newRow("malformed entries read as 0 and are written back")
        << R"([{"uid":"abc"},{"id":"12"},5,{"uid":"12"}])" << quint64(12) << true
        << R"([{"uid":"abc"},{"id":"12"},5,{"uid":"12"}])"
        << R"([{"uid":"0"},{"uid":"0"},{"uid":"0"}])" << false;
    // The largest 64-bit value does not fit a JSON number exactly, which is why ids are kept as
    // strings.
    QTest::newRow("largest identifier") << R"([{"uid":"18446744073709551615"}])" << ~quint64(0)
                                        << true << R"([{"uid":"18446744073709551615"}])"
                                        << "[]" << false;
    QTest::newRow("object instead of array is replaced")
        << R"({"uid":"12"})" << quint64(12) << false << u12 << R"({"uid":"12"})" << false;
    QTest::newRow("garbage is replaced")
        << "[{\"uid\":" << quint64(12) << false << u12 << "[{\"uid\":" << false;
}

void TestNickNameAvatarManager::storedListDecidesAndIsRewritten()
{
    QFETCH(QString, stored);
    QFETCH(quint64, user);
    QFETCH(bool, needed);
    QFETCH(QString, afterOn);
    QFETCH(QString, afterOff);
    QFETCH(bool, neededAfterOff);
    NickNameAvatarManager *manager = NickNameAvatarManager::instance();
    signIn(user);

    store(stored);
    // Confirms that the settings return the text unchanged, so later differences are the manager's
    // doing.
    QCOMPARE(storedText(), stored);
    QCOMPARE(manager->needAutoCreate(), needed);

    manager->restore(true);
    QCOMPARE(storedText(), afterOn);
    QVERIFY(manager->needAutoCreate());

    // Put back because switching on may have rewritten the text, and switching off is to be judged
    // from the original.
    store(stored);
    manager->restore(false);
    QCOMPARE(storedText(), afterOff);
    QCOMPARE(manager->needAutoCreate(), neededAfterOff);
}

// The same manager serves two users in turn. User 7 must not inherit the yes of user 12, and
// removing 12 must leave 7 in the list.
void TestNickNameAvatarManager::userIsReadOnEveryCall()
{
    NickNameAvatarManager *manager = NickNameAvatarManager::instance();
    signIn(12);
    manager->restore(true);
    signIn(7);
    QVERIFY(!manager->needAutoCreate());
    manager->restore(true);
    QCOMPARE(storedText(), QStringLiteral(R"([{"uid":"12"},{"uid":"7"}])"));
    signIn(12);
    manager->restore(false);
    QCOMPARE(storedText(), QStringLiteral(R"([{"uid":"7"}])"));
}

void TestNickNameAvatarManager::choiceReachesALaterProcess()
{
    signIn(42);
    NickNameAvatarManager::instance()->restore(true);

    const auto askChild = [](quint64 uid) {
        const ChildProcess::Result child =
            ChildProcess::runSelf({QString::fromLatin1(kChildFlag), QString::number(uid)});
        // A failed child gives a text that matches no expectation, so its partial output cannot
        // pass.
        return child.exitCode == 0 ? child.output.trimmed() : QByteArray("child failed");
    };
    QCOMPARE(askChild(42), QByteArray(R"(1 [{"uid":"42"}])"));
    // User 43 gets a no, yet sees the same stored list: it is shared by all users.
    QCOMPARE(askChild(43), QByteArray(R"(0 [{"uid":"42"}])"));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Set before the branch, so that parent and child use the same test location and the real
    // settings stay untouched.
    QStandardPaths::setTestModeEnabled(true);
    if (argc == 3 && qstrcmp(argv[1], kChildFlag) == 0)
        return printPreferenceOf(QByteArray(argv[2]).toULongLong());
    TestNickNameAvatarManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nicknameavatarmanager.moc"
