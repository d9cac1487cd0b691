// Writes WINDOW's WM_STATE and deletes it again, COUNT times INTERVAL_MS apart, as
// any client on the display can: each deletion reaches the window's owner as the
// server's own PropertyNotify, as the window manager's would. With "iconic", writes
// the Iconic state instead, COUNT times, and deletes nothing. WM_STATE is left
// Normal at the end, as the window manager last wrote it. Prints the writes made.
//   velnor_flood_wm_state WINDOW COUNT INTERVAL_MS [iconic]
#include "XAtom.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "iconic"))
        return 2;
    const bool iconic = argc == 5;
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const long count = std::strtol(argv[2], nullptr, 10);
    const long interval = std::strtol(argv[3], nullptr, 10);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) || count < 1 || count > 100000 || interval < 0)
        return 1;
    const xcb_atom_t state = internAtom(c, "WM_STATE");
    if (!state)
        return 1;
    const uint32_t normal[2] = {1, XCB_WINDOW_NONE};
    const uint32_t iconicState[2] = {3, XCB_WINDOW_NONE};
    const timespec nap{interval / 1000, (interval % 1000) * 1000000};
    long written = 0;
    for (long i = 0; i < count; ++i) {
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, state, state, 32, 2,
                                           iconic ? iconicState : normal));
        if (!error && !iconic)
            error = xcb_request_check(c, xcb_delete_property_checked(c, window, state));
        if (error) {
            std::free(error);
            break;
        }
        ++written;
        nanosleep(&nap, nullptr);
    }
    std::free(xcb_request_check(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window,
                                                               state, state, 32, 2, normal)));
    std::printf("%ld\n", written);
    xcb_disconnect(c);
    return written == count ? 0 : 1;
}
