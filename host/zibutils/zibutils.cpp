#include "zibutils.h"

#include "pictureloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

#include <iterator>

namespace {

// Where the build puts the catalogues in this library's resources, and their base names: the
// identifier texts and the source-text captions of the form and the host widgets.
const QString kCatalogueDir = QStringLiteral(":/avatarkit/translations/");
const char *const kCatalogues[] = {"avatarkit", "avatarkit-ui"};
const QString kFallbackLanguage = QStringLiteral("en");

bool isShipped(const QString &language)
{
    return QFile::exists(kCatalogueDir + QLatin1String(kCatalogues[0]) + QLatin1Char('_') +
                         language + QLatin1String(".qm"));
}

// The first of the locale's languages that we ship, trying "de_AT" before "de"; empty when none.
QString shippedLanguage(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return kFallbackLanguage;
    const QStringList languages = locale.uiLanguages();
    for (QString name : languages) {
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
        for (;;) {
            if (isShipped(name))
                return name;
            const int cut = name.lastIndexOf(QLatin1Char('_'));
            if (cut <= 0)
                break;
            name.truncate(cut);
        }
    }
    return {};
}

} // namespace

bool ZibUtils::installTranslations(const QLocale &locale)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    // The module's own words, which our catalogue leaves to it, follow the default locale: set
    // before the catalogues change, so that whatever the language change makes look its texts
    // up again finds both in the new language.
    QLocale::setDefault(locale);
    // Owned by the application; a later call swaps them rather than stacking a second set, and
    // a new application object starts afresh.
    static QPointer<QTranslator> installed[std::size(kCatalogues)];
    for (QPointer<QTranslator> &translator : installed)
        delete translator.data(); // removes itself from the application

    QString language = shippedLanguage(locale);
    const bool found = !language.isEmpty();
    if (!found)
        language = kFallbackLanguage;
    for (size_t i = 0; i < std::size(kCatalogues); ++i) {
        auto *translator = new QTranslator(app);
        if (!translator->load(kCatalogueDir + QLatin1String(kCatalogues[i]) + QLatin1Char('_') +
                              language + QLatin1String(".qm"))) {
            delete translator;
            continue;
        }
        QCoreApplication::installTranslator(translator);
        installed[i] = translator;
    }
    return found;
}

QVector<ZibUtils::PictureFormat> ZibUtils::pictureFormats()
{
    QVector<PictureFormat> formats;
    for (const PictureLoader::Format *format : PictureLoader::presentFormats())
        formats.append({QString::fromLatin1(format->name),
                        QString::fromLatin1(format->suffixes).split(QLatin1Char(' '))});
    return formats;
}

QPixmap ZibUtils::loadFromPath(const QString &path)
{
    const QImage image = readPicture(path);
    if (image.isNull())
        return {};
    return QPixmap::fromImage(image);
}

QImage ZibUtils::readPicture(const QString &path, const QSize &coverSize)
{
    // Only regular files: a FIFO or a device node would block the reader or never end.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() == 0)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return PictureLoader::read(&file, coverSize);
}

double ZibUtils::screenDeviceRatio(QWidget *widget)
{
    return widget ? widget->devicePixelRatioF() : 1.0;
}

QString ZibUtils::getMessageBoxTitle(QMessageBox::Icon icon)
{
    const char *id = "ID_MessageBox_Information";
    const char *fallback = "Information";
    switch (icon) {
    case QMessageBox::Warning:
        id = "ID_MessageBox_Warning";
        fallback = "Warning";
        break;
    case QMessageBox::Critical:
        id = "ID_MessageBox_Critical";
        fallback = "Error";
        break;
    case QMessageBox::Question:
        id = "ID_MessageBox_Question";
        fallback = "Question";
        break;
    case QMessageBox::Information:
    case QMessageBox::NoIcon:
        break;
    }
    // qtTrId answers with the identifier itself when the catalogue has no text for it; a user
    // must never read "ID_MessageBox_Warning" in a title bar.
    const QString title = qtTrId(id);
    return title == QLatin1String(id) ? QString::fromLatin1(fallback) : title;
}
