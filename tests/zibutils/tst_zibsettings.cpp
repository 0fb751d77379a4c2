#include <zibsettings.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include "childprocess.h"

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The test binary doubles as the "other process": started with one of these arguments it does a
// single store operation (or one burst of them) and leaves.
const char kWrite[] = "--write";
const char kWriteAndCrash[] = "--write-and-crash";
const char kWriteInSameTick[] = "--write-in-same-tick";
const char kWriteMany[] = "--write-many";
const char kLockAndCrash[] = "--lock-and-crash";
const char kRead[] = "--read";
const char kHoldLockAndStop[] = "--hold-lock-and-stop";
const char kWriteAndReport[] = "--write-and-report";
constexpr int kCrashExitCode = 42;
// Each of two racing writers: how many writes, spread over how many keys of its own.
constexpr int kRacingWrites = 400;
constexpr int kRacingKeys = 200;
// The stopped-holder case is a race against another process's stale write: a few runs each.
constexpr int kStoppedHolderRuns = 5;
// Long enough for the store's timer to retry, and fail, more than once.
constexpr int kSeveralRetriesMs = 1500;

// The answer depends on the test mode of QStandardPaths: asked before setTestModeEnabled(true), it
// names the user's real folder.
QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

// Streams the cells in the order of the addColumn() calls in
// uploadPathIsAlwaysAFolderThatExists_data(); Qt Test matches them by position and type, so a new
// column has to be added at the same place in both.
void uploadRow(const char *name, const char *home, bool pictures, const char *stored,
               const char *existing, const char *expected)
{
    QTest::newRow(name) << QString::fromLatin1(home) << pictures << QString::fromLatin1(stored)
                        << QString::fromLatin1(existing) << QString::fromLatin1(expected);
}

// One step of a cross-process case: who does what to the store.
struct Step
{
    enum Actor {
        Here,
        Child,
        CrashingChild,    // writes and ends without destructors or flushes, as a crash would
        ChildInSameTick,  // writes and puts the file's modification time back, as a write within
                          // the same clock tick leaves it
        TwoChildrenAtOnce // each writes kRacingWrites times over keys "<key>-a-N", "<key>-b-N"
    };
    // Remove works with Here only: for a single child, valuesCrossProcesses() runs whatever is not
    // Expect as a write. TwoChildrenAtOnce does not look at the action at all.
    enum Action { Set, Remove, Expect };

    Actor actor;
    Action action;
    QString key;
    QString value; // Set: the value; Expect: the value read there, null for nothing stored
};
using Script = QVector<Step>;

// Leaving out the value gives a null QString, which an Expect step takes as "nothing stored".
// Passing "" instead would expect a stored empty string.
Step here(Step::Action action, const char *key, const char *value = nullptr)
{
    // Values are decoded as UTF-8 because the avatar text holds non-ASCII letters; keys are plain
    // ASCII, for which Latin-1 is enough.
    return {Step::Here, action, QString::fromLatin1(key), QString::fromUtf8(value)};
}

Step child(Step::Actor actor, Step::Action action, const char *key, const char *value = nullptr)
{
    return {actor, action, QString::fromLatin1(key), QString::fromUtf8(value)};
}

// What a reading child prints: "=" and the value, or "-" for nothing stored.
QString readOutput(const QVariant &value)
{
    // The prefix keeps the cases apart: a stored empty string gives "=", a stored "-" gives "=-",
    // and only a missing value gives "-".
    return value.isValid() ? QStringLiteral("=") + value.toString() : QStringLiteral("-");
}

// The value a racing writer stores last under its key number @p key.
int lastRacingValue(int key)
{
    // Key 5 is written in rounds i = 5 and i = 205, and 400 - 200 + 5 = 205 is the one that must
    // remain.
    return kRacingWrites - kRacingKeys + key;
}

// Counts warnings while it lives, passing them on (QTest::ignoreMessage still applies).
class WarningCounter
{
public:
    // Only one counter may live at a time. A second one would get record() back as the previous
    // handler, and record() would then call itself without end.
    WarningCounter()
    {
        // The count is static and so survives the previous counter; each new one has to start
        // again from zero.
        s_count = 0;
        s_previous = qInstallMessageHandler(record);
    }
    ~WarningCounter() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count; }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Counted before the message is passed on, so a warning that a case announced with
        // QTest::ignoreMessage() is counted as well.
        if (type == QtWarningMsg)
            ++s_count;
        s_previous(type, context, message);
    }

    // Static, because a Qt message handler is a plain function and gets no object to keep its
    // state in.
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

// Writes past the store, straight into the file. The bytes are on their way to the system once the
// QFile is destroyed at the end, so the next reader finds them. A failed check leaves only this
// helper; the calling case is marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// The marker text tells a file that cannot be opened from an empty one, which matters for the
// "empty" row of the damaged files, where the expected content is no bytes at all.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What another process reads from the store: "=value" or "-" for each key, space-separated.
QString readInChild(const QString &store, const QStringList &keys)
{
    QStringList read;
    for (const QString &key : keys) {
        const ChildProcess::Result reader =
            ChildProcess::runSelf({QString::fromLatin1(kRead), store, key});
        read.append(reader.exitCode == 0 ? QString::fromUtf8(reader.output)
                                         : QStringLiteral("<failed>"));
    }
    return read.join(QLatin1Char(' '));
}

QByteArray nextLine(QProcess &process)
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(30000))
            return QByteArray("<no line>");
    }
    return process.readLine();
}

// Whether the process is stopped by a signal, as /proc shows it.
bool isStopped(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int end = stat.lastIndexOf(')');
    return end > 0 && stat.size() > end + 2 &&
           (stat.at(end + 2) == 'T' || stat.at(end + 2) == 't');
}

// Mounts made by this process stay its own (and its children's), and vanish with it.
bool ownMountNamespace()
{
    static const bool own = ::unshare(CLONE_NEWNS) == 0 &&
                            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return own;
}

// A home folder on a disk of its own, as small as a full disk needs; a plain folder where this
// process may not mount one. The store folders of stores made while it is HOME are in it.
class TinyHome
{
public:
    TinyHome()
        : m_oldHome(qgetenv("HOME"))
    {
        m_mounted = m_dir.isValid() && ownMountNamespace() &&
                    ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                            "size=64k") == 0;
        qputenv("HOME", QFile::encodeName(m_dir.path()));
    }
    ~TinyHome()
    {
        qputenv("HOME", m_oldHome);
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    TinyHome(const TinyHome &) = delete;
    TinyHome &operator=(const TinyHome &) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    // Lays a read-only view of @p folder over it, one that even root cannot write through;
    // the store's own file handles, open for writing, would keep the disk itself from turning
    // read-only.
    bool makeReadOnly(const QString &folder)
    {
        const QByteArray path = QFile::encodeName(folder);
        return ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0 &&
               ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
    }
    bool makeWritable(const QString &folder)
    {
        return ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH) == 0;
    }
    // Takes every block the disk has left into one file.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(fillerPath()).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }
    bool makeRoom() { return QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return m_dir.filePath(QStringLiteral("filler")); }

    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_mounted = false;
};

} // namespace

// Lets a Script travel through a QVariant, which QTest::addColumn and QFETCH need. It specialises
// a Qt template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Script)

class TstZibSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void valuesCrossProcesses_data();
    void valuesCrossProcesses();
    void sameValueAgainLeavesTheFileAlone();
    void damagedFileIsMovedAsideBeforeTheFirstWrite_data();
    void damagedFileIsMovedAsideBeforeTheFirstWrite();
    void leftoverTemporaryFilesAreRemovedOnceOld();
    void lockOfAKilledWriterIsTakenOver();
    void stoppedLockHolderLosesNothing_data();
    void stoppedLockHolderLosesNothing();
    void unwritableStoreKeepsTheValueUntilItCanWrite_data();
    void unwritableStoreKeepsTheValueUntilItCanWrite();
    void namedStoresAreKeptApart();
    void storeFileStaysInConfigFolder_data();
    void storeFileStaysInConfigFolder();
    void uploadPathIsAlwaysAFolderThatExists_data();
    void uploadPathIsAlwaysAFolderThatExists();
    void uploadPathRemembersTheChosenFile();

private:
    // Not a slot, as Qt Test would otherwise try to run it as a case of its own.
    void raceTwoWriters(const QString &store, const QString &prefix);
};

void TstZibSettings::initTestCase()
{
    // Has to come before configFolder() is asked: the next line deletes that folder with all its
    // content, and without test mode it would be the user's own.
    QStandardPaths::setTestModeEnabled(true);
    // Stores from an earlier run would break the steps that expect nothing stored yet. On a first
    // run the folder does not exist, which removeRecursively() also reports as success.
    QVERIFY(QDir(configFolder()).removeRecursively());
}

void TstZibSettings::valuesCrossProcesses_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<Script>("script");
    // Awkward on purpose: quotes that need escaping in the file, letters outside ASCII that also
    // pass through a command line, and the largest unsigned 64-bit number, whose digits would
    // change if anything turned them into a double.
    const char *const avatars = "[{\"uid\":\"18446744073709551615\"}] ünï";

    QTest::newRow("crashing writer, default store")
        << QString()
        << Script{child(Step::CrashingChild, Step::Set, "AutoCreateAvatar", avatars),
                  here(Step::Expect, "AutoCreateAvatar", avatars)};
    QTest::newRow("crashing writer, named store")
        << QStringLiteral("crash-store")
        << Script{child(Step::CrashingChild, Step::Set, "AutoCreateAvatar", avatars),
                  here(Step::Expect, "AutoCreateAvatar", avatars)};
    QTest::newRow("written here, read by a later process")
        << QStringLiteral("later-process")
        << Script{here(Step::Set, "key", "written here"),
                  child(Step::Child, Step::Expect, "key", "written here")};
    // This process's next write keeps the child's value instead of writing back its old copy,
    // and reads it without reopening the store.
    QTest::newRow("other process's value seen and kept")
        << QStringLiteral("two-processes")
        << Script{here(Step::Set, "mine", "before"),
                  here(Step::Expect, "theirs"),
                  child(Step::Child, Step::Set, "theirs", "child"),
                  here(Step::Set, "mine", "after"),
                  child(Step::Child, Step::Expect, "theirs", "child"),
                  child(Step::Child, Step::Expect, "mine", "after"),
                  here(Step::Expect, "theirs", "child")};
    // Still "mine" in this process's last copy, but no longer in the file: it must be written.
    QTest::newRow("own value set again over another process's")
        << QStringLiteral("set-back")
        << Script{here(Step::Set, "key", "mine"), child(Step::Child, Step::Set, "key", "theirs"),
                  here(Step::Set, "key", "mine"), child(Step::Child, Step::Expect, "key", "mine")};
    // "de" and "en" are equally long and the child puts the modification time back, so neither
    // size nor time shows the change. The first Expect makes sure this process has already read
    // the old value.
    QTest::newRow("change of the same length in the same tick")
        << QStringLiteral("same-length")
        << Script{here(Step::Set, "language", "de"), here(Step::Expect, "language", "de"),
                  child(Step::ChildInSameTick, Step::Set, "language", "en"),
                  here(Step::Expect, "language", "en")};
    // "kept" shows that the removal takes out one key and not the rest of the store. The Expect
    // steps for "gone" have no value and so wait for "-", once in another process and once here.
    QTest::newRow("removed value reads as nothing")
        << QStringLiteral("removal")
        << Script{here(Step::Set, "gone", "soon"),
                  here(Step::Set, "kept", "here"),
                  here(Step::Remove, "gone"),
                  child(Step::Child, Step::Expect, "gone"),
                  child(Step::Child, Step::Expect, "kept", "here"),
                  here(Step::Expect, "gone")};
    // "race" is only the start of the key names, which raceTwoWriters() extends and checks itself.
    // The last step makes sure that a value stored before the race survives it.
    QTest::newRow("two writers at once")
        << QStringLiteral("race")
        << Script{here(Step::Set, "mine", "here"),
                  child(Step::TwoChildrenAtOnce, Step::Set, "race"),
                  here(Step::Expect, "mine", "here")};
}

// Plays the steps strictly one after another; a child has ended before the next step starts, so
// each step sees the finished work of those before it.
void TstZibSettings::valuesCrossProcesses()
{
    QFETCH(QString, store);
    QFETCH(Script, script);
    for (int i = 0; i < script.size(); ++i) {
        const Step &step = script.at(i);
        // Same form as readOutput(), so that values read here and the output of a reading child
        // are compared in one way.
        const QString expected =
            step.value.isNull() ? QStringLiteral("-") : QStringLiteral("=") + step.value;
        // All steps share the same few check lines, so the failure message needs the step's
        // number, counted from 1, and its key.
        const QString where = QStringLiteral("step %1 (%2): ").arg(i + 1).arg(step.key);
        if (step.actor == Step::Here) {
            ZibSettings *settings = ZibSettings::instance(store);
            if (step.action == Step::Set) {
                settings->setSetting(step.key, step.value);
            } else if (step.action == Step::Remove) {
                settings->removeSetting(step.key);
            } else {
                const QString read = readOutput(settings->getSetting(step.key));
                QVERIFY2(read == expected, qPrintable(where + QStringLiteral("read ") + read));
            }
        } else if (step.actor == Step::TwoChildrenAtOnce) {
            raceTwoWriters(store, step.key);
            // A failed check inside raceTwoWriters() returns only from that function; without this
            // test the script would play on after it.
            if (QTest::currentTestFailed())
                return;
        } else if (step.action == Step::Expect) {
            const ChildProcess::Result reader =
                ChildProcess::runSelf({QString::fromLatin1(kRead), store, step.key});
            // Checked before the output, since a child that failed may have printed nothing or
            // only a part.
            QCOMPARE(reader.exitCode, 0);
            const QString read = QString::fromUtf8(reader.output);
            QVERIFY2(read == expected, qPrintable(where + QStringLiteral("a child read ") + read));
        } else {
            const char *mode = step.actor == Step::CrashingChild     ? kWriteAndCrash
                               : step.actor == Step::ChildInSameTick ? kWriteInSameTick
                                                                     : kWrite;
            const ChildProcess::Result writer =
                ChildProcess::runSelf({QString::fromLatin1(mode), store, step.key, step.value});
            // The special code shows that the crashing child got past its setSetting() call and
            // ended right there, not through a normal return.
            QCOMPARE(writer.exitCode, step.actor == Step::CrashingChild ? kCrashExitCode : 0);
        }
    }
}

// Lets two children write to one store at the same moment and then looks in this process for each
// key they wrote. When a check fails midway, the QProcess destructors end children that are still
// running.
void TstZibSettings::raceTwoWriters(const QString &store, const QString &prefix)
{
    // Both start up, say so and wait for the word, so that their writes overlap.
    QProcess writers[2];
    // The writers never share a key, so neither can rightly replace a value of the other. A
    // missing or old value means that an update was lost between them.
    const QString tags[2] = {prefix + QStringLiteral("-a"), prefix + QStringLiteral("-b")};
    for (int i = 0; i < 2; ++i)
        writers[i].start(QCoreApplication::applicationFilePath(),
                         {QString::fromLatin1(kWriteMany), store, tags[i]});
    for (QProcess &writer : writers) {
        // waitForReadyRead() may return with half a line, hence the loop. It gives false on a
        // timeout or when the child has ended, so a child that never gets ready fails the case
        // instead of hanging it.
        while (!writer.canReadLine())
            QVERIFY(writer.waitForReadyRead());
        QCOMPARE(writer.readLine(), QByteArray("ready\n"));
    }
    // A separate loop, entered only when both children have reported: the first one must not start
    // writing while the second is still starting up.
    for (QProcess &writer : writers) {
        writer.write("go\n");
        // No event loop runs here to send QProcess's buffer, so the bytes have to be pushed out by
        // waiting.
        QVERIFY(writer.waitForBytesWritten());
    }
    for (QProcess &writer : writers) {
        // One minute in place of the default 30 seconds, as each child does 400 writes while
        // competing with the other.
        QVERIFY(writer.waitForFinished(60000));
        // Comes before the exit code, which means nothing for a process that crashed.
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer.exitCode(), 0);
    }
    ZibSettings *settings = ZibSettings::instance(store);
    // Wrong keys are collected instead of stopping at the first, so the message tells whether one
    // or nearly all of the 2 × 200 = 400 were lost.
    QStringList wrong;
    for (const QString &tag : tags) {
        for (int key = 0; key < kRacingKeys; ++key) {
            const QString name = tag + QLatin1Char('-') + QString::number(key);
            // The children store integers, so both sides are compared as text. A key that is not
            // there gives an empty string and counts as wrong too.
            if (settings->getSetting(name).toString() != QString::number(lastRacingValue(key)))
                wrong.append(name);
        }
    }
    // value(0), unlike at(0), also accepts an empty list, should the message be built when nothing
    // is wrong.
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 of %2 keys lost or old, as %3")
                                             .arg(wrong.size())
                                             .arg(2 * kRacingKeys)
                                             .arg(wrong.value(0))));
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
    // Needed before the store looks at the file: until then the text may still sit in QFile's
    // buffer, with the file cut to nothing. It also allows the same QFile to be opened again
    // below.
    file.close();
    store->setSetting(QStringLiteral("folder"), QStringLiteral("/home/u/Pictures/a.jpg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compares bytes, not values: a rewrite would leave the value the same, and only the layout
    // gives it away.
    QCOMPARE(file.readAll(), laidOut);
    file.close();
    // A new value is written.
    store->setSetting(QStringLiteral("folder"), QStringLiteral("/home/u/Pictures/b.jpg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("b.jpg"));
}

void TstZibSettings::damagedFileIsMovedAsideBeforeTheFirstWrite_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("movedAside");
    QTest::newRow("cut short") << QByteArray("{\n    \"AutoCreateAvatar\": \"[{\\\"uid\\\"")
                               << true;
    // Valid JSON, but with a list at the top, so there are no keys to read from it.
    QTest::newRow("not an object") << QByteArray("[\"AutoCreateAvatar\"]\n") << true;
    // The length is given because the text contains zero bytes, where a conversion from a plain C
    // string would stop: 8 + 4 + 4 = 16 bytes.
    QTest::newRow("not text") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << true;
    // Well-formed, but no store is that large: reading it would stall the caller for seconds.
    QTest::newRow("over 16 MB") << (QByteArray("{\"AutoCreateAvatar\": \"") +
                                    QByteArray(16 * 1024 * 1024, 'x') + QByteArray("\"}"))
                                << true;
    // Nothing in it to keep, and moving it would replace the older copy, which may hold values.
    QTest::newRow("empty") << QByteArray() << false;
}

void TstZibSettings::damagedFileIsMovedAsideBeforeTheFirstWrite()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, movedAside);
    // The row's name becomes part of the store's name, so each row starts with a file and a store
    // object that no other row has touched.
    const QString name = QStringLiteral("damaged ") + QString::fromLatin1(QTest::currentDataTag());
    ZibSettings *store = ZibSettings::instance(name);
    const QString aside = store->fileName() + QStringLiteral(".damaged");
    // A copy left by an earlier damage: a newer one takes its place.
    writeFile(aside, "older copy");
    writeFile(store->fileName(), stored);

    // Set up after the files are prepared and before the first read, so the final count covers
    // reading as well as both writes.
    WarningCounter warnings;
    // Reading leaves the file where it is: only a write would lose it.
    QCOMPARE(
        store->getSetting(QStringLiteral("AutoCreateAvatar"), QStringLiteral("none")).toString(),
        QStringLiteral("none"));
    QCOMPARE(readFile(store->fileName()), stored);
    QCOMPARE(readFile(aside), QByteArray("older copy"));

    // Has to be announced before the write that causes it. It also works as a check, since Qt Test
    // fails the case if the announced message never comes.
    if (movedAside)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("moved the unreadable .* aside")));
    store->setSetting(QStringLiteral("language"), QStringLiteral("de"));
    const QByteArray keptAside = movedAside ? stored : QByteArray("older copy");
    QVERIFY(readFile(aside) == keptAside);
    // By now the file is well-formed again, so a second write must not move it: that would replace
    // the kept bytes and raise the count to 2.
    store->setSetting(QStringLiteral("city"), QStringLiteral("Graz"));
    QCOMPARE(warnings.count(), movedAside ? 1 : 0);

    // The store starts empty and works; a later process reads what was written since.
    QCOMPARE(
        store->getSetting(QStringLiteral("AutoCreateAvatar"), QStringLiteral("none")).toString(),
        QStringLiteral("none"));
    const ChildProcess::Result reader =
        ChildProcess::runSelf({QString::fromLatin1(kRead), name, QStringLiteral("language")});
    QCOMPARE(QString::fromUtf8(reader.output), QStringLiteral("=de"));
    // Looked at once more because the reading child has opened the store too, and that must not
    // touch the copy either.
    QVERIFY(readFile(aside) == keptAside);
}

void TstZibSettings::leftoverTemporaryFilesAreRemovedOnceOld()
{
    const QString name = QStringLiteral("leftovers");
    const QString file = ZibSettings::instance(name)->fileName();
    ZibSettings::instance(name)->setSetting(QStringLiteral("key"), QStringLiteral("value"));
    // Two minutes in the past; only the files at index 0 and 2 get this time, while index 1 keeps
    // the moment it was written.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-2 * 60);
    const QStringList paths = {file + QStringLiteral(".new-4000001"),
                               file + QStringLiteral(".new-4000002"),
                               file + QStringLiteral(".damaged")};
    for (const QString &path : paths)
        writeFile(path, "{}");
    for (const QString &path : {paths.at(0), paths.at(2)}) {
        QFile aged(path);
        // setFileTime() needs an open file, and ReadWrite opens it without emptying it.
        QVERIFY(aged.open(QIODevice::ReadWrite));
        QVERIFY(aged.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // Another process opens the store: only the aged temporary file goes; a young one may
    // belong to a writer at work, and the damaged copy is the user's.
    const ChildProcess::Result reader =
        ChildProcess::runSelf({QString::fromLatin1(kRead), name, QStringLiteral("key")});
    QCOMPARE(QString::fromUtf8(reader.output), QStringLiteral("=value"));
    QVERIFY(!QFileInfo::exists(paths.at(0)));
    QVERIFY(QFileInfo::exists(paths.at(1)));
    QVERIFY(QFileInfo::exists(paths.at(2)));
}

void TstZibSettings::lockOfAKilledWriterIsTakenOver()
{
    const QString name = QStringLiteral("killed-lock");
    ZibSettings *store = ZibSettings::instance(name);
    const QString lock = store->fileName() + QStringLiteral(".lock");
    const ChildProcess::Result child =
        ChildProcess::runSelf({QString::fromLatin1(kLockAndCrash), name});
    // Proves that the lock was really held when the child ended; had opening or locking failed,
    // the code would be 1.
    QCOMPARE(child.exitCode, kCrashExitCode);
    // The file stays behind, so its mere existence must not be read as "locked": the lock itself
    // belonged to the process and ended with it.
    QVERIFY(QFileInfo::exists(lock));

    // Written under the lock, which the crash gave back: no write without it.
    WarningCounter warnings;
    store->setSetting(QStringLiteral("key"), QStringLiteral("after the crash"));
    QCOMPARE(warnings.count(), 0);
    const ChildProcess::Result reader =
        ChildProcess::runSelf({QString::fromLatin1(kRead), name, QStringLiteral("key")});
    QCOMPARE(QString::fromUtf8(reader.output), QStringLiteral("=after the crash"));
}

void TstZibSettings::stoppedLockHolderLosesNothing_data()
{
    QTest::addColumn<QString>("retry"); // what writes the value held back by the stopped holder
    QTest::newRow("timer") << QStringLiteral("timer");
    QTest::newRow("next write") << QStringLiteral("next write");
    QTest::newRow("end of the process") << QStringLiteral("exit");
}

void TstZibSettings::stoppedLockHolderLosesNothing()
{
    QFETCH(QString, retry);
    for (int run = 0; run < kStoppedHolderRuns; ++run) {
        const QString name = QStringLiteral("stopped holder %1 %2").arg(retry).arg(run);
        ZibSettings *store = ZibSettings::instance(name);
        store->setSetting(QStringLiteral("before"), QStringLiteral("1"));

        // The other process has read the file under the lock and is stopped before it writes.
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(kHoldLockAndStop), name, QStringLiteral("theirs"),
                      QStringLiteral("A")});
        QCOMPARE(nextLine(holder), QByteArray("locked\n"));
        QTRY_VERIFY(isStopped(holder.processId()));

        QProcess writer;
        WarningCounter warnings;
        if (retry == QLatin1String("exit")) {
            writer.start(QCoreApplication::applicationFilePath(),
                         {QString::fromLatin1(kWriteAndReport), name, QStringLiteral("mine"),
                          QStringLiteral("B")});
            QCOMPARE(nextLine(writer), QByteArray("pending\n"));
        } else {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("another process holds")));
            store->setSetting(QStringLiteral("mine"), QStringLiteral("B"));
            QVERIFY(!store->isSynced());
            QCOMPARE(store->getSetting(QStringLiteral("mine")).toString(), QStringLiteral("B"));
        }
        // Not written without the lock: the holder's stale write would replace it.
        QVERIFY(!readFile(store->fileName()).contains("mine"));

        QCOMPARE(::kill(pid_t(holder.processId()), SIGCONT), 0);
        QVERIFY(holder.waitForFinished(30000));
        QCOMPARE(holder.exitCode(), 0);
        QVERIFY(readFile(store->fileName()).contains("theirs"));

        if (retry == QLatin1String("timer")) {
            QTRY_VERIFY(store->isSynced());
        } else if (retry == QLatin1String("next write")) {
            store->setSetting(QStringLiteral("next"), QStringLiteral("C"));
            QVERIFY(store->isSynced());
        } else {
            QVERIFY(writer.waitForFinished(30000));
            QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
            QCOMPARE(writer.exitCode(), 0);
            QCOMPARE(writer.readAllStandardError().count("could not write"), 1);
        }
        QCOMPARE(warnings.count(), retry == QLatin1String("exit") ? 0 : 1);
        QCOMPARE(readInChild(name, {QStringLiteral("before"), QStringLiteral("theirs"),
                                    QStringLiteral("mine")}),
                 QStringLiteral("=1 =A =B"));
    }
}

void TstZibSettings::unwritableStoreKeepsTheValueUntilItCanWrite_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("full disk") << QStringLiteral("full");
    QTest::newRow("read-only folder") << QStringLiteral("read-only");
    QTest::newRow("folder at the file's path") << QStringLiteral("folder");
}

void TstZibSettings::unwritableStoreKeepsTheValueUntilItCanWrite()
{
    QFETCH(QString, fault);
    TinyHome home;
    const bool root = ::geteuid() == 0;
    if (fault == QLatin1String("full") && !home.mounted())
        QSKIP("a full disk needs a tiny tmpfs, and this process may not mount one");
    if (fault == QLatin1String("read-only") && !home.mounted() && root)
        QSKIP("root writes into a folder of mode 0500, and this process may not mount a "
              "read-only disk");
    const QString name = QStringLiteral("unwritable ") + fault;
    ZibSettings *store = ZibSettings::instance(name);
    QVERIFY(store->fileName().startsWith(home.path()));
    store->setSetting(QStringLiteral("before"), QStringLiteral("1"));
    QVERIFY(store->isSynced());

    const QString folder = QFileInfo(store->fileName()).absolutePath();
    const QString inFolder = store->fileName() + QStringLiteral("/kept.txt");
    if (fault == QLatin1String("full")) {
        QVERIFY(home.fill());
    } else if (fault == QLatin1String("read-only")) {
        QVERIFY(home.mounted() ? home.makeReadOnly(folder)
                               : ::chmod(qPrintable(folder), 0500) == 0);
    } else {
        QVERIFY(QFile::remove(store->fileName()));
        QVERIFY(QDir().mkpath(store->fileName()));
        writeFile(inFolder, "a file of the user's");
    }

    WarningCounter warnings;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not write")));
    store->setSetting(QStringLiteral("mine"), QStringLiteral("kept"));
    QVERIFY(!store->isSynced());
    // Every later try fails too, at the next write and on the timer, and says nothing more.
    store->setSetting(QStringLiteral("also"), QStringLiteral("second"));
    QTest::qWait(kSeveralRetriesMs);
    QVERIFY(!store->isSynced());
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(store->getSetting(QStringLiteral("mine")).toString(), QStringLiteral("kept"));
    QCOMPARE(store->getSetting(QStringLiteral("also")).toString(), QStringLiteral("second"));
    QCOMPARE(readInChild(name, {QStringLiteral("mine")}), QStringLiteral("-"));

    if (fault == QLatin1String("full")) {
        QVERIFY(home.makeRoom());
    } else if (fault == QLatin1String("read-only")) {
        QVERIFY(home.mounted() ? home.makeWritable(folder)
                               : ::chmod(qPrintable(folder), 0700) == 0);
    } else {
        // Left as it was, never moved aside or written into.
        QCOMPARE(readFile(inFolder), QByteArray("a file of the user's"));
        QVERIFY(QDir(store->fileName()).removeRecursively());
    }
    QTRY_VERIFY(store->isSynced());
    QCOMPARE(warnings.count(), 1);
    const QString expected = fault == QLatin1String("folder") ? QStringLiteral("- =kept =second")
                                                              : QStringLiteral("=1 =kept =second");
    QCOMPARE(readInChild(name, {QStringLiteral("before"), QStringLiteral("mine"),
                                QStringLiteral("also")}),
             expected);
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

    // The same key in both stores, with different values: if they shared a file or a copy in
    // memory, the second write would show up in the first store.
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
    // The folder must match exactly, so "a/b" may not end up in a sub folder either, even though
    // that would still lie below the config folder.
    QCOMPARE(file.absolutePath(), QFileInfo(configFolder()).absoluteFilePath());
    QVERIFY(file.exists());
    QVERIFY(store != ZibSettings::instance());
    // The name is its own stored value, which shows that a store with an unusual name still reads
    // and writes.
    QCOMPARE(store->getSetting(QStringLiteral("k")).toString(), name);
}

void TstZibSettings::uploadPathIsAlwaysAFolderThatExists_data()
{
    QTest::addColumn<QString>("home");     // relative to a fresh folder; "" for a missing home
    QTest::addColumn<bool>("pictures");    // whether home/Pictures exists
    QTest::addColumn<QString>("stored");   // the stored path, relative; "" for none
    QTest::addColumn<QString>("existing"); // made before asking, relative; "" for none
    QTest::addColumn<QString>("expected"); // relative; "/" for the root folder

    // The rows walk down the expected order of choice: the stored path if it exists, then its
    // folder, then Pictures in the home folder, then the home folder, and at last the root. With
    // "shots/a.jpg" stored and only "shots" present, the answer is "shots".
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
    // For a missing home the path is named but never created, so HOME will point to a folder that
    // does not exist.
    const QString homePath = base.filePath(home.isEmpty() ? QStringLiteral("missing") : home);
    if (!home.isEmpty())
        QVERIFY(base.mkpath(home));
    if (pictures)
        QVERIFY(base.mkpath(home + QStringLiteral("/Pictures")));
    // The ending decides what gets made: "shots/a.jpg" becomes the folder "shots" with an empty
    // file in it, while "shots" becomes only a folder.
    if (existing.endsWith(QLatin1String(".jpg"))) {
        QVERIFY(base.mkpath(QFileInfo(existing).path()));
        QFile file(base.filePath(existing));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (!existing.isEmpty()) {
        QVERIFY(base.mkpath(existing));
    }

    // The store has its file already; only the Pictures and home folders follow HOME.
    ZibSettings *store = ZibSettings::instance(QStringLiteral("upload"));
    // All rows share this store, so the path is set each time, to a null string for "none";
    // otherwise the path of the row before would still be there.
    store->setSetting(QStringLiteral("UploadFilesPath"),
                      stored.isEmpty() ? QString() : base.filePath(stored));
    // HOME is changed for the one call only and put back before the comparison, because a failing
    // QCOMPARE returns at once and would leave the changed HOME to the cases that follow.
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
    // The current folder is the picture's only while the relative name is handed over. It is
    // changed back before the path is read, so a name stored as relative would no longer lead to
    // the picture.
    QVERIFY(QDir::setCurrent(dir.path()));
    store->setUploadFilesPath(QStringLiteral("holiday.png"));
    QVERIFY(QDir::setCurrent(oldCurrent));
    QCOMPARE(store->getUploadFilesPath(), picture);
}

namespace {

// The other process's side of the cross-process cases; -1 when @p args name none.
int runAsChild(const QStringList &args)
{
    const QString mode = args.value(1);
    ZibSettings *store = ZibSettings::instance(args.value(2));
    if (args.size() == 5 && mode == QLatin1String(kWriteAndCrash)) {
        store->setSetting(args.at(3), args.at(4));
        std::_Exit(kCrashExitCode);
    }
    if (args.size() == 5 && mode == QLatin1String(kWrite)) {
        store->setSetting(args.at(3), args.at(4));
        return 0;
    }
    if (args.size() == 5 && mode == QLatin1String(kWriteInSameTick)) {
        const QDateTime before = QFileInfo(store->fileName()).lastModified();
        store->setSetting(args.at(3), args.at(4));
        QFile file(store->fileName());
        return file.open(QIODevice::ReadWrite) &&
                       file.setFileTime(before, QFileDevice::FileModificationTime)
                   ? 0
                   : 1;
    }
    if (args.size() == 4 && mode == QLatin1String(kWriteMany)) {
        QTextStream(stdout) << "ready\n" << Qt::flush;
        QTextStream(stdin).readLine();
        for (int i = 0; i < kRacingWrites; ++i)
            store->setSetting(args.at(3) + QLatin1Char('-') + QString::number(i % kRacingKeys), i);
        return 0;
    }
    if (args.size() == 3 && mode == QLatin1String(kLockAndCrash)) {
        const int lock = ::open(QFile::encodeName(store->fileName() + QStringLiteral(".lock")),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
            return 1;
        std::_Exit(kCrashExitCode);
    }
    if (args.size() == 5 && mode == QLatin1String(kWriteAndReport)) {
        store->setSetting(args.at(3), args.at(4));
        QTextStream(stdout) << (store->isSynced() ? "synced\n" : "pending\n") << Qt::flush;
        return 0; // the store is destroyed on the way out
    }
    if (args.size() == 5 && mode == QLatin1String(kHoldLockAndStop)) {
        // A writer as the store's own: it reads the file under the lock and writes it back
        // with its key changed, only stopped in between, so what it writes back is stale.
        const int lock = ::open(QFile::encodeName(store->fileName() + QStringLiteral(".lock")),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
            return 1;
        QJsonObject values = QJsonDocument::fromJson(readFile(store->fileName())).object();
        QTextStream(stdout) << "locked\n" << Qt::flush;
        std::raise(SIGSTOP);
        values.insert(args.at(3), args.at(4));
        QSaveFile file(store->fileName());
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(values).toJson()) < 0 ||
            !file.commit())
            return 1;
        return 0;
    }
    if (args.size() == 4 && mode == QLatin1String(kRead)) {
        QTextStream(stdout) << readOutput(store->getSetting(args.at(3)));
        return 0;
    }
    return -1;
}

} // namespace

// Written out instead of using QTEST_MAIN, because the child modes have to be caught before Qt
// Test parses the arguments and rejects them as unknown options.
int main(int argc, char **argv)
{
    // The shortest child call has a mode and a store name, hence argc > 2. Qt Test's own options
    // start with a single dash and pass by.
    if (argc > 2 && qstrncmp(argv[1], "--", 2) == 0) {
        QCoreApplication app(argc, argv);
        // Test mode is set per process and not inherited from the parent. It has to be on before
        // runAsChild() opens the store, or the child would work in the user's real config folder.
        QStandardPaths::setTestModeEnabled(true);
        // Decoded the way QProcess encoded them.
        const int exitCode = runAsChild(app.arguments());
        // With -1 no mode matched, and the program goes on to a normal test run. The block's
        // application object is gone by then, so the one created below is again the only one.
        if (exitCode >= 0)
            return exitCode;
    }
    QCoreApplication app(argc, argv);
    TstZibSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zibsettings.moc"
