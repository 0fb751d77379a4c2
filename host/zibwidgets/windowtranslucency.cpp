#include "windowtranslucency.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Whether a compositing manager runs on the X server of DISPLAY: by the window-manager
// convention, it owns the selection _NET_WM_CM_S<n> of the screen it composites. Asked on a
// connection of our own, which Qt's xcb plugin does not offer the same way in every version.
bool x11CompositingManagerRunning()
{
    int screen = 0;
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> connection(
        xcb_connect(nullptr, &screen), xcb_disconnect);
    if (!connection || xcb_connection_has_error(connection.get()))
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void *)> atom(
        xcb_intern_atom_reply(connection.get(),
                              xcb_intern_atom(connection.get(), 1, uint16_t(name.size()),
                                              name.constData()),
                              nullptr),
        std::free);
    // Only-if-exists: no atom, no one has ever claimed the selection.
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, void (*)(void *)> owner(
        xcb_get_selection_owner_reply(
            connection.get(), xcb_get_selection_owner(connection.get(), atom->atom), nullptr),
        std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

bool WindowTranslucency::available(const QString &platformName, bool compositingManagerRunning)
{
    return platformName != QLatin1String("xcb") || compositingManagerRunning;
}

bool WindowTranslucency::available()
{
    const QString platform = QGuiApplication::platformName();
    // Asked only on X11, where there is an X server to ask.
    return available(platform,
                     platform == QLatin1String("xcb") && x11CompositingManagerRunning());
}
