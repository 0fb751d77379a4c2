#include "modulecatalogue.h"

#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <memory>

namespace {

// Where the build puts the module's own catalogues in its resources, and their base name.
const QString kCatalogueDir = QStringLiteral(":/avatarkit-module/translations");
const QString kCatalogueName = QStringLiteral("avatarkit-module");
const QString kFallbackFile = QStringLiteral("avatarkit-module_en.qm");

// The module's words for the default locale's languages. A host sets the default locale to
// the language of the catalogue it installs; the translator is loaded again only when that
// changes. Never installed into the application: the host's catalogue alone is searched by
// qtTrId, so our words can never hide the host's.
const QTranslator &ownWords()
{
    static std::unique_ptr<QTranslator> words;
    static QStringList loadedFor;
    const QLocale locale;
    const QStringList languages = locale.uiLanguages();
    if (!words || languages != loadedFor) {
        words = std::make_unique<QTranslator>();
        // Where neither loads, the translator stays empty and the host's words stand.
        if (!words->load(locale, kCatalogueName, QStringLiteral("_"), kCatalogueDir))
            static_cast<void>(words->load(kFallbackFile, kCatalogueDir));
        loadedFor = languages;
    }
    return *words;
}

} // namespace

QString ModuleCatalogue::text(const char *id)
{
    const QString host = qtTrId(id);
    if (host != QLatin1String(id))
        return host;
    const QString own = ownWords().translate(nullptr, id);
    return own.isEmpty() ? host : own;
}
