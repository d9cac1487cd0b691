/*
 * Puts one question and one request about the desktop to the X server, over Qt's own connection:
 * whether a window manager has announced itself, and that a window's next map be a normal one.
 * Nothing is kept between calls, and each property read waits for the server's reply.
 */
#include "desktop/X11Desktop.h"

#include "desktop/X11.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace X11Desktop {

using X11::connection;

bool windowManagerRunning() {
    xcb_connection_t* c = connection();
    if (!c)
        return true;
    // Only if it exists: a window manager that announces itself has made it.
    const xcb_atom_t check = X11::atom(c, "_NET_SUPPORTING_WM_CHECK", true);
    if (check == XCB_ATOM_NONE)
        return false;
    bool running = false;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem && !running;
         xcb_screen_next(&it)) {
        // One 32-bit unit is asked for. A property that is missing or of another type comes back
        // with no value, so four bytes mean that a window id is there.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, it.data->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        running = reply && xcb_get_property_value_length(reply) >= 4;
        std::free(reply);
    }
    return running;
}

} // namespace X11Desktop

namespace X11Desktop {

void mapNormallyNext(unsigned long window) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    // flags, input, initial_state, icon pixmap, icon window, icon x, y, mask, group
    constexpr uint32_t kStateHint = 1u << 1, kNormalState = 1;
    uint32_t hints[9] = {};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
    if (reply && reply->format == 32) {
        const int n = std::min(xcb_get_property_value_length(reply) / 4, 9);
        std::memcpy(hints, xcb_get_property_value(reply), size_t(n) * 4);
    }
    std::free(reply);
    // The other fields go back as they were read, or zero where the window had none: flags of 1
    // become 3, and the input field still counts.
    hints[0] |= kStateHint;
    hints[2] = kNormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        9, hints);
    xcb_flush(c);
}

} // namespace X11Desktop
