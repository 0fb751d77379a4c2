#include "avatarmakerpage.h"
#include "coverpickerpage.h"
#include "demowindow.h"

#include <coreengine.h>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The demo plays the host client: it owns the translation catalogue the module's text
// identifiers are looked up in, and it signs a user in.
void loadCatalogue(QApplication &app)
{
    const QString dir = QDir(QCoreApplication::applicationDirPath())
                            .absoluteFilePath(QStringLiteral("../share/avatarkit/translations"));
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(), QStringLiteral("avatarkit"), QStringLiteral("_"), dir) ||
        translator->load(QStringLiteral("avatarkit_en"), dir)) {
        app.installTranslator(translator);
    }
}

constexpr quint64 kDemoUserId = 10001;

} // namespace

int main(int argc, char *argv[])
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("AvatarKit"));
    QCoreApplication::setApplicationName(QStringLiteral("avatarkit-demo"));
    loadCatalogue(app);
    ZibEngine::CoreEngine::instance()->setCurrentUserId(kDemoUserId);

    DemoWindow window;
    window.addPage(new AvatarMakerPage, QObject::tr("Avatar maker"));
    window.addPage(new CoverPickerPage, QObject::tr("Cover picker"));
    window.show();
    return app.exec();
}
