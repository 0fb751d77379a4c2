// Feeds arbitrary text to the auto-create preference as its stored list, the way a value left in
// the settings store by an older client or a damaged file reaches it, then asks and changes the
// preference. The first byte picks the signed-in user; the rest is the stored text.
//
// Checked on every input: reading never writes; a change writes the list in its compact stored
// form with every stored entry kept (a malformed one as "0"), the user added once at the end or
// its first copy taken out; and the answer of needAutoCreate follows what was written.

#include "fuzzenvironment.h"

#include <coreengine.h>
#include <nicknameavatarmanager.h>
#include <zibsettings.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

const QString kKey = QStringLiteral("AutoCreateAvatar");

// Nobody (0, which every malformed entry reads as), small identifiers, ones past 32 and 53 bits
// (the latter is lost by anything that goes through a double), and the largest. The digits '0' to
// '7' pick them in order, so that a hand-written input starts with a readable character.
constexpr quint64 kUsers[] = {0,           1, 7, 12, 42, 4294967296ull, 9007199254740993ull,
                              18446744073709551615ull};
constexpr size_t kUserCount = sizeof(kUsers) / sizeof(kUsers[0]);

QString storedText()
{
    return ZibSettings::instance(QString())->getSetting(kKey, QString()).toString();
}

void storeText(const QString &text)
{
    ZibSettings::instance(QString())->setSetting(kKey, text);
}

// How many entries a stored text holds: the elements of a JSON array, whatever they are.
int entryCount(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (text.isEmpty() || error.error != QJsonParseError::NoError || !document.isArray())
        return 0;
    return document.array().size();
}

// The identifiers of a text in the exact form a write produces ([{"uid":"12"},{"uid":"7"}],
// decimal without sign or leading zeros, within 64 bits), or nothing for any other text.
std::optional<QStringList> writtenEntries(const QString &text)
{
    // \G holds the match to where it starts, the offset asked for.
    static const QRegularExpression entry(
        QStringLiteral("\\G\\{\"uid\":\"(0|[1-9][0-9]*)\"\\}"));
    if (text.size() < 2 || !text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']')))
        return std::nullopt;
    QStringList uids;
    const int end = text.size() - 1;
    int position = 1;
    while (position < end) {
        if (!uids.isEmpty()) {
            if (text.at(position) != QLatin1Char(','))
                return std::nullopt;
            ++position;
        }
        const QRegularExpressionMatch match = entry.match(text, position);
        if (!match.hasMatch())
            return std::nullopt;
        bool fits = false;
        match.captured(1).toULongLong(&fits, 10);
        if (!fits)
            return std::nullopt;
        uids.append(match.captured(1));
        position = match.capturedEnd();
    }
    if (position != end)
        return std::nullopt;
    return uids;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const quint64 user = size > 0 ? kUsers[data[0] % kUserCount] : 0;
    const QString uid = QString::number(user);
    const QString text =
        size > 1 ? QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, int(size - 1))
                 : QString();
    ZibEngine::CoreEngine::instance()->setCurrentUserId(user);
    NickNameAvatarManager *manager = NickNameAvatarManager::instance();

    storeText(text);
    FUZZ_REQUIRE(storedText() == text);
    const int count = entryCount(text);
    const bool listed = manager->needAutoCreate();
    FUZZ_REQUIRE(storedText() == text);
    FUZZ_REQUIRE(!listed || count > 0);

    // Off: untouched when the user is not listed, else one entry fewer.
    manager->restore(false);
    if (!listed) {
        FUZZ_REQUIRE(storedText() == text);
    } else {
        const std::optional<QStringList> left = writtenEntries(storedText());
        FUZZ_REQUIRE(left.has_value());
        FUZZ_REQUIRE(left->size() == count - 1);
        FUZZ_REQUIRE(manager->needAutoCreate() == left->contains(uid));
    }

    // On, from the same text: untouched when listed, else the user once more at the end.
    storeText(text);
    manager->restore(true);
    FUZZ_REQUIRE(manager->needAutoCreate());
    if (listed) {
        FUZZ_REQUIRE(storedText() == text);
        return 0;
    }
    const std::optional<QStringList> added = writtenEntries(storedText());
    FUZZ_REQUIRE(added.has_value());
    FUZZ_REQUIRE(added->size() == count + 1);
    FUZZ_REQUIRE(added->last() == uid);
    FUZZ_REQUIRE(added->count(uid) == 1);

    // On again writes nothing; off takes exactly that entry out and keeps the rest in order.
    const QString written = storedText();
    manager->restore(true);
    FUZZ_REQUIRE(storedText() == written);
    manager->restore(false);
    QStringList expected = *added;
    expected.removeLast();
    FUZZ_REQUIRE(writtenEntries(storedText()) == expected);
    FUZZ_REQUIRE(!manager->needAutoCreate());
    return 0;
}
