/*
 * Decides whether transparent pixels blend, keeping the rule, which depends on its arguments
 * alone, apart from the lookup of the running platform, which needs a QGuiApplication.
 */
#include "windowtranslucency.h"

#include <QGuiApplication>
#include <QX11Info>

bool WindowTranslucency::available(const QString &platformName, bool compositingManagerRunning)
{
    return platformName != QLatin1String("xcb") || compositingManagerRunning;
}

bool WindowTranslucency::available()
{
    const QString platform = QGuiApplication::platformName();
    // Asked only on X11: QX11Info needs the xcb connection.
    return available(platform,
                     platform == QLatin1String("xcb") && QX11Info::isCompositingManagerRunning());
}
