/*
 * Looks on the screens' root windows for the property a window manager sets there; without an X11
 * connection it answers true.
 */
#include "X11Desktop.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace X11Desktop {

bool windowManagerRunning() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return true;
    static const char kName[] = "_NET_SUPPORTING_WM_CHECK";
    // The 1 means only-if-exists: a name no client has interned gives XCB_ATOM_NONE instead of a
    // new atom.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr);
    if (!atom)
        return true;
    const xcb_atom_t check = atom->atom;
    std::free(atom);
    if (check == XCB_ATOM_NONE)
        return false;
    bool running = false;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem && !running;
         xcb_screen_next(&it)) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, it.data->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        // One window id takes 4 bytes; an unset property has length 0, a failed request gives
        // null.
        running = reply && xcb_get_property_value_length(reply) >= 4;
        std::free(reply);
    }
    return running;
}

} // namespace X11Desktop
