#include "coverpackageloader.h"

#include <zibutils.h>

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

const QString kManifestName = QStringLiteral("package.json");
// A manifest is a few lines; anything bigger is not one and is not worth parsing.
constexpr qint64 kMaxManifestBytes = 1024 * 1024;

bool isInside(const QString &canonicalRoot, const QString &canonicalPath)
{
    return !canonicalRoot.isEmpty() && !canonicalPath.isEmpty() &&
           canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

// Digit runs compare by their value, so "img2" comes before "img10"; the text between them
// compares by the collator (case-insensitive). Done by hand because QCollator ignores its
// numeric mode in the C locale, where tests and many services run.
int naturalCompare(const QString &a, const QString &b, const QCollator &collator)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a.at(i).isDigit();
        const bool digitB = b.at(j).isDigit();
        int endA = i;
        while (endA < a.size() && a.at(endA).isDigit() == digitA)
            ++endA;
        int endB = j;
        while (endB < b.size() && b.at(endB).isDigit() == digitB)
            ++endB;
        const QStringView chunkA = QStringView(a).mid(i, endA - i);
        const QStringView chunkB = QStringView(b).mid(j, endB - j);
        int order = 0;
        if (digitA && digitB) {
            int zerosA = 0;
            while (zerosA + 1 < chunkA.size() && chunkA.at(zerosA) == QLatin1Char('0'))
                ++zerosA;
            int zerosB = 0;
            while (zerosB + 1 < chunkB.size() && chunkB.at(zerosB) == QLatin1Char('0'))
                ++zerosB;
            const QStringView valueA = chunkA.mid(zerosA);
            const QStringView valueB = chunkB.mid(zerosB);
            order = valueA.size() != valueB.size() ? int(valueA.size() - valueB.size())
                                                   : valueA.compare(valueB);
        } else {
            order = collator.compare(chunkA, chunkB);
        }
        if (order != 0)
            return order;
        i = endA;
        j = endB;
    }
    return (a.size() - i) - (b.size() - j);
}

void naturalSort(QStringList &names)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        const int order = naturalCompare(a, b, collator);
        return order != 0 ? order < 0 : a < b;
    });
}

struct Manifest
{
    QString name;
    QStringList images;
    bool hasImages = false;
};

Manifest readManifest(const QString &folder)
{
    Manifest manifest;
    QFile file(QDir(folder).filePath(kManifestName));
    if (!file.exists() || file.size() > kMaxManifestBytes || !file.open(QIODevice::ReadOnly))
        return manifest;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    manifest.name = object.value(QStringLiteral("name")).toString().trimmed();
    const QJsonValue images = object.value(QStringLiteral("images"));
    if (images.isArray()) {
        manifest.hasImages = true;
        for (const QJsonValue &entry : images.toArray()) {
            if (entry.isString())
                manifest.images.append(entry.toString());
        }
    }
    return manifest;
}

QStringList listPictures(const QString &folder)
{
    QStringList filters;
    for (const QString &suffix : CoverPackageLoader::pictureSuffixes())
        filters.append(QStringLiteral("*.") + suffix);
    QDir dir(folder);
    dir.setNameFilters(filters);
    QStringList names = dir.entryList(QDir::Files | QDir::Readable);
    naturalSort(names);
    return names;
}

} // namespace

QStringList CoverPackageLoader::pictureSuffixes()
{
    // Asked for every file name an index lists: worked out once. The loader asks only WebP's
    // plug-in, not every one installed.
    static const QStringList suffixes = [] {
        QStringList found = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                             QStringLiteral("bmp")};
        const QVector<ZibUtils::PictureFormat> formats = ZibUtils::pictureFormats();
        if (std::any_of(formats.begin(), formats.end(), [](const ZibUtils::PictureFormat &f) {
                return f.suffixes.contains(QStringLiteral("webp"));
            }))
            found.append(QStringLiteral("webp"));
        return found;
    }();
    return suffixes;
}

QVector<CoverPackage> CoverPackageLoader::scan(const QString &directory)
{
    QVector<CoverPackage> packages;
    const QString root = QFileInfo(directory).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return packages;

    const QStringList suffixes = pictureSuffixes();
    QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    naturalSort(folders);
    for (const QString &folderName : folders) {
        const QString folder = QFileInfo(QDir(root).filePath(folderName)).canonicalFilePath();
        if (!isInside(root, folder))
            continue;
        const Manifest manifest = readManifest(folder);

        CoverPackage package;
        package.name = manifest.name.isEmpty() ? folderName : manifest.name;
        package.folder = folder;
        // Manifests come with downloaded packages, so an entry must not reach other files of the
        // user: it is resolved through every symlink and ".." and must stay in the folder.
        QSet<QString> seen;
        const QStringList names = manifest.hasImages ? manifest.images : listPictures(folder);
        for (const QString &name : names) {
            if (name.isEmpty() || QDir::isAbsolutePath(name) ||
                !suffixes.contains(QFileInfo(name).suffix().toLower()))
                continue;
            const QString path = QFileInfo(QDir(folder).filePath(name)).canonicalFilePath();
            if (!isInside(folder, path) || !QFileInfo(path).isFile() || seen.contains(path))
                continue;
            seen.insert(path);
            package.entries.append({path, QImage(), QUrl(), QSize()});
        }
        packages.append(package);
    }
    return packages;
}

QImage CoverPackageLoader::thumbnail(const QString &path, const QSize &size)
{
    // The same reader as a pick: a picture shown in the grid must be one a click can deliver.
    const QImage image = ZibUtils::readPicture(path, size);
    if (image.isNull())
        return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QVector<CoverPackage> CoverPackageLoader::load(const QString &directory, const QSize &thumbnailSize,
                                               const std::atomic_bool &cancelled)
{
    QVector<CoverPackage> packages = scan(directory);
    QVector<CoverPackage> loaded;
    for (CoverPackage &package : packages) {
        // Only the first picture is decoded: it gives the package's cell shape and proves that
        // the package has something to show. The rest wait until their cells come into sight.
        int first = 0;
        for (; first < package.entries.size(); ++first) {
            if (cancelled)
                return loaded;
            package.entries[first].thumbnail =
                thumbnail(package.entries.at(first).path, thumbnailSize);
            if (!package.entries.at(first).thumbnail.isNull())
                break;
        }
        if (first < package.entries.size()) {
            package.entries.erase(package.entries.begin(), package.entries.begin() + first);
            loaded.append(package);
        }
    }
    return loaded;
}
