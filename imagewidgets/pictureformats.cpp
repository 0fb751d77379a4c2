#include "pictureformats.h"

#include <zibutils.h>

QString PictureFormats::dialogFilter()
{
    QString caption = qtTrId("ID_OpenImage_FilterJpgGifPng");
    // A catalogue may still list patterns of its own; what this process reads is what counts.
    const int patternsStart = caption.indexOf(QLatin1Char('('));
    if (patternsStart >= 0)
        caption.truncate(patternsStart);
    QStringList patterns;
    for (const ZibUtils::PictureFormat &format : ZibUtils::pictureFormats())
        for (const QString &suffix : format.suffixes) {
            // Both spellings: GTK's and the desktop portal's dialogs match patterns case by case,
            // and cameras and phones name their files "IMG_0001.JPG" or "IMG_0001.HEIC".
            patterns << QStringLiteral("*.") + suffix << QStringLiteral("*.") + suffix.toUpper();
        }
    return QStringLiteral("%1 (%2)").arg(caption.trimmed(), patterns.join(QLatin1Char(' ')));
}

QStringList PictureFormats::names()
{
    QStringList names;
    for (const ZibUtils::PictureFormat &format : ZibUtils::pictureFormats())
        names.append(format.name);
    return names;
}

QString PictureFormats::supportHint()
{
    return supportHint(qtTrId("ID_MakeAvatar_OnlySupport"));
}

QString PictureFormats::supportHint(const QString &hint)
{
    // Commas only: a list joined by the system locale's "and" would mix languages whenever the
    // catalogue is in another language than the system.
    const QString list = names().join(QStringLiteral(", "));
    // A catalogue text without a place for the list still gets it, after the text.
    return hint.contains(QLatin1String("%1")) ? hint.arg(list)
                                              : QStringLiteral("%1 %2").arg(hint, list);
}
