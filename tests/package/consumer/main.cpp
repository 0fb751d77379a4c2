// A host that links only AvatarKit::avatarkit must get the host libraries and the module's
// embedded pictures along with it.
#include <makeavatarwidget.h>
#include <nicknameavatarmanager.h>
#include <zibsettings.h>

#include <QApplication>
#include <QFile>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    ZibSettings::instance()->setSetting(QStringLiteral("consumer"), QStringLiteral("ok"));
    if (ZibSettings::instance()->getSetting(QStringLiteral("consumer")).toString() !=
        QLatin1String("ok"))
        return 1;
    if (!QFile::exists(QStringLiteral(":/images/local.svg")))
        return 2;
    MakeAvatarWidget panel(nullptr, SquareAvatar);
    NickNameAvatarManager::instance()->needAutoCreate();
    return panel.getPixmap().isNull() ? 0 : 3;
}
