#include "pictureformats.h"

#include <QImageReader>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The formats the panels treat as pictures, by the key of their Qt image handler, with the file
// name suffixes a dialog may offer for each.
const struct
{
    const char *handler;
    const char *suffixes;
} kPictureFormats[] = {
    {"jpeg", "jpg jpeg jfif"},
    {"png", "png"},
    {"gif", "gif"},
    {"bmp", "bmp"},
    {"webp", "webp"},
    {"heif", "heic heif"},
    {"avif", "avif"},
    {"tiff", "tif tiff"},
    {"jxl", "jxl"},
};

QStringList readableSuffixes()
{
    const QList<QByteArray> present = QImageReader::supportedImageFormats();
    QStringList suffixes;
    for (const auto &format : kPictureFormats)
        if (present.contains(format.handler))
            suffixes << QString::fromLatin1(format.suffixes).split(QLatin1Char(' '));
    return suffixes;
}

// "*.jpg" and "*.JPG" of a pattern "*.jpg" whose suffix is readable; nothing otherwise.
QStringList offeredPatterns(const QString &pattern, const QStringList &readable)
{
    if (!pattern.startsWith(QLatin1String("*.")))
        return {};
    const QString suffix = pattern.mid(2).toLower();
    if (!readable.contains(suffix))
        return {};
    // Both spellings: GTK's and the desktop portal's dialogs match patterns case by case, and
    // cameras and phones name their files "IMG_0001.JPG" or "IMG_0001.HEIC".
    return {QStringLiteral("*.") + suffix, QStringLiteral("*.") + suffix.toUpper()};
}

} // namespace

QString PictureFormats::dialogFilter()
{
    return dialogFilter(qtTrId("ID_OpenImage_FilterJpgGifPng"));
}

QString PictureFormats::dialogFilter(const QString &text)
{
    // QFileDialog's own reading of a filter entry: a caption, then patterns in parentheses.
    static const QRegularExpression entryShape(QStringLiteral("^(.*)\\(([^()]*)\\)\\s*$"));
    const QStringList readable = readableSuffixes();
    QStringList entries;
    for (const QString &entry : text.split(QStringLiteral(";;"))) {
        const QRegularExpressionMatch match = entryShape.match(entry);
        if (!match.hasMatch()) {
            entries << entry;
            continue;
        }
        QStringList patterns;
        for (const QString &pattern : match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            for (const QString &offered : offeredPatterns(pattern, readable))
                if (!patterns.contains(offered))
                    patterns << offered;
        if (!patterns.isEmpty())
            entries << QStringLiteral("%1(%2)").arg(match.captured(1),
                                                    patterns.join(QLatin1Char(' ')));
    }
    return entries.join(QStringLiteral(";;"));
}
