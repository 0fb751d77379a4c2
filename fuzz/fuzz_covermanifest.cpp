// Feeds arbitrary bytes to the cover library as a package's manifest (package.json), as a
// downloaded package brings it, then scans the package directory.
//
// The package folder holds pictures at the top and in a sub-folder, a file of another kind, and a
// link to a picture outside the folder; a second package and a picture beside the packages are
// what a manifest must not reach. Checked on every input: both packages are found; the fuzzed one
// has a name without surrounding blanks; its entries are distinct picture files inside its folder
// and never the outside ones; without a list of images it shows the folder's own pictures in
// natural order; the other package is unchanged.

#include "fuzzenvironment.h"

#include <coverpackageloader.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

QString g_directory; // the package directory that is scanned
QString g_package;   // canonical path of the fuzzed package
QString g_other;     // canonical path of the package beside it

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        FuzzEnvironment::fail("a fixture file can be written", __FILE__, __LINE__);
}

QStringList entryPaths(const CoverPackage &package)
{
    QStringList paths;
    for (const CoverEntry &entry : package.entries)
        paths.append(entry.path);
    return paths;
}

QStringList inFolder(const QString &folder, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths.append(folder + QLatin1Char('/') + name);
    return paths;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QDir work(FuzzEnvironment::setUp(argc, argv));
    g_directory = work.filePath(QStringLiteral("covers"));
    const QDir covers(g_directory);
    for (const char *name : {"pkg/a.png", "pkg/b.jpg", "pkg/c10.bmp", "pkg/c9.png", "pkg/E.PNG",
                             "pkg/notes.txt", "pkg/sub/d.png", "other/x.png"})
        touch(covers.filePath(QString::fromLatin1(name)));
    touch(work.filePath(QStringLiteral("outside.png")));
    QFile::link(work.filePath(QStringLiteral("outside.png")),
                covers.filePath(QStringLiteral("pkg/link.png")));
    g_package = QFileInfo(covers.filePath(QStringLiteral("pkg"))).canonicalFilePath();
    g_other = QFileInfo(covers.filePath(QStringLiteral("other"))).canonicalFilePath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QFile manifest(QDir(g_package).filePath(QStringLiteral("package.json")));
    if (!manifest.open(QIODevice::WriteOnly | QIODevice::Truncate))
        FuzzEnvironment::fail("the manifest can be written", __FILE__, __LINE__);
    manifest.write(bytes);
    manifest.close();

    const QVector<CoverPackage> packages = CoverPackageLoader::scan(g_directory);
    FUZZ_REQUIRE(packages.size() == 2);
    FUZZ_REQUIRE(packages.at(0).folder == g_other);
    FUZZ_REQUIRE(packages.at(0).name == QLatin1String("other"));
    FUZZ_REQUIRE(entryPaths(packages.at(0)) == inFolder(g_other, {QStringLiteral("x.png")}));

    const CoverPackage &package = packages.at(1);
    FUZZ_REQUIRE(package.folder == g_package);
    FUZZ_REQUIRE(!package.name.isEmpty());
    FUZZ_REQUIRE(package.name == package.name.trimmed());

    const QStringList reachable =
        inFolder(g_package, {QStringLiteral("a.png"), QStringLiteral("b.jpg"),
                             QStringLiteral("c9.png"), QStringLiteral("c10.bmp"),
                             QStringLiteral("E.PNG"), QStringLiteral("sub/d.png")});
    QSet<QString> seen;
    for (const CoverEntry &entry : package.entries) {
        FUZZ_REQUIRE(reachable.contains(entry.path));
        FUZZ_REQUIRE(!seen.contains(entry.path));
        FUZZ_REQUIRE(entry.thumbnail.isNull());
        seen.insert(entry.path);
    }

    const QJsonValue images = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("images"));
    if (!images.isArray()) {
        FUZZ_REQUIRE(entryPaths(package) == reachable.mid(0, 5));
    } else {
        int names = 0;
        for (const QJsonValue &image : images.toArray())
            names += image.isString() ? 1 : 0;
        FUZZ_REQUIRE(package.entries.size() <= names);
    }
    return 0;
}
