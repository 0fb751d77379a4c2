// Feeds arbitrary bytes to the settings store as its file, as a file damaged by a crash, a full
// disk or a hand edit would be found, then reads from the store and writes to it.
//
// Each input is a new file to the store: the old one is removed and the store is asked once
// while it is gone, so the next file counts as changed whatever its size and time stamp.
// Checked on every input: a file that holds a JSON object reads as exactly that object, any
// other file as an empty store; after a set and a remove the store's file holds exactly what was
// read plus the value set, less the key removed.

#include "fuzzenvironment.h"

#include <zibsettings.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace {

// A store of its own, so the default store of the other harnesses is not in the way.
const QString kStoreName = QStringLiteral("fuzz");
const QString kAbsentKey = QStringLiteral("fuzz-absent");
const QString kWrittenKey = QStringLiteral("fuzz-written");
const QString kWrittenValue = QStringLiteral("written");
// Reading every key of a huge object would only slow the run down.
constexpr int kMostKeysRead = 32;

// Qt's JSON parser takes raw NUL characters inside a key (JSON allows them only escaped) and then
// cannot find such keys in the object it made, in any copy of it. No key of the program holds one,
// so the lookups below leave them out, and whole stores are compared as maps, whose lookups work.
bool isLookedUp(const QString &key)
{
    return !key.contains(QChar::Null);
}

// The object a file holds; an empty one for anything else, as the store is to read it.
QJsonObject objectIn(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ZibSettings *store = ZibSettings::instance(kStoreName);
    const QString fileName = store->fileName();
    QFile::remove(fileName);
    QFile::remove(fileName + QStringLiteral(".damaged"));
    FUZZ_REQUIRE(!store->getSetting(kAbsentKey).isValid());

    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        FuzzEnvironment::fail("the store's file can be written", __FILE__, __LINE__);
    file.write(bytes);
    file.close();

    QJsonObject expected = objectIn(bytes);
    int read = 0;
    for (auto it = expected.constBegin(); it != expected.constEnd() && read < kMostKeysRead; ++it) {
        if (!isLookedUp(it.key()))
            continue;
        FUZZ_REQUIRE(store->getSetting(it.key(), kAbsentKey) == it.value().toVariant());
        ++read;
    }
    if (!expected.contains(kAbsentKey))
        FUZZ_REQUIRE(store->getSetting(kAbsentKey, kWrittenKey) == kWrittenKey);

    store->setSetting(kWrittenKey, kWrittenValue);
    expected.insert(kWrittenKey, kWrittenValue);
    // The first key that was in the file, if any.
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        if (it.key() == kWrittenKey || !isLookedUp(it.key()))
            continue;
        const QString removed = it.key();
        store->removeSetting(removed);
        expected.remove(removed);
        FUZZ_REQUIRE(store->getSetting(removed, kAbsentKey) == kAbsentKey);
        break;
    }
    FUZZ_REQUIRE(store->getSetting(kWrittenKey) == kWrittenValue);

    // What a later process would read.
    QFile stored(fileName);
    FUZZ_REQUIRE(stored.open(QIODevice::ReadOnly));
    FUZZ_REQUIRE(objectIn(stored.readAll()).toVariantMap() == expected.toVariantMap());
    return 0;
}
