#include "pictureformats.h"

#include <QRegularExpression>
#include <QStringList>

QString PictureFormats::dialogFilter()
{
    return dialogFilter(qtTrId("ID_OpenImage_FilterJpgGifPng"));
}

QString PictureFormats::dialogFilter(const QString &text)
{
    // QFileDialog's own reading of a filter entry: a caption, then patterns in parentheses.
    static const QRegularExpression entryShape(QStringLiteral("^.*\\(([^()]*)\\)\\s*$"));
    QStringList entries;
    for (const QString &entry : text.split(QStringLiteral(";;"))) {
        const QRegularExpressionMatch match = entryShape.match(entry);
        if (!match.hasMatch()) {
            entries << entry;
            continue;
        }
        const QStringList written = match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Both spellings: GTK's and the desktop portal's dialogs match patterns case by case, and
        // cameras and phones name their files "IMG_0001.JPG" or "IMG_0001.HEIC".
        QStringList patterns;
        for (const QString &pattern : written) {
            patterns << pattern;
            const QString upper = pattern.toUpper();
            if (!written.contains(upper) && !patterns.contains(upper))
                patterns << upper;
        }
        if (patterns == written) {
            entries << entry;
            continue;
        }
        entries << entry.left(match.capturedStart(1)) + patterns.join(QLatin1Char(' ')) +
                       entry.mid(match.capturedEnd(1));
    }
    return entries.join(QStringLiteral(";;"));
}
