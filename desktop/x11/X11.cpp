/*
 * Answers which display Qt drives and does small lookups on its X connection. The screen number is
 * one value for the whole process, which rootOf does not read: callers pass the screen themselves.
 */
#include "desktop/x11/X11.h"

#include <QGuiApplication>

#include <cstdlib>

namespace X11 {

Display display() {
    const QString name = QGuiApplication::platformName();
    if (name == QLatin1String("xcb"))
        return Display::X11;
    return name.startsWith(QLatin1String("wayland")) ? Display::Wayland : Display::Other;
}

xcb_connection_t* connection() {
    // qGuiApp is null while no application object exists, which also gives no connection.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name, bool onlyIfExists) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, uint16_t(name.size()), name.constData()),
        nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

namespace {
int g_screen = 0;
} // namespace

int screenNumber() { return g_screen; }

void useScreen(int screen) { g_screen = screen; }

xcb_window_t rootOf(xcb_connection_t* c, int screen) {
    auto s = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Stops at the last screen: with two screens, asking for 5 gives the root of screen 1.
    for (int i = 0; i < screen && s.rem > 1; ++i)
        xcb_screen_next(&s);
    return s.rem ? s.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace X11
