// Writes WINDOW's WM_STATE and deletes it again, COUNT times INTERVAL_MS apart, as
// any client on the display can: each deletion reaches the window's owner as the
// server's own PropertyNotify, as the window manager's would. WM_STATE is left
// Normal at the end, as the window manager last wrote it. Prints the deletions made.
//   velnor_flood_wm_state WINDOW COUNT INTERVAL_MS
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const long count = std::strtol(argv[2], nullptr, 10);
    const long interval = std::strtol(argv[3], nullptr, 10);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) || count < 1 || count > 100000 || interval < 0)
        return 1;
    const char name[] = "WM_STATE";
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t state = r ? r->atom : 0;
    std::free(r);
    if (!state)
        return 1;
    const uint32_t normal[2] = {1, XCB_WINDOW_NONE};
    const timespec nap{interval / 1000, (interval % 1000) * 1000000};
    long deleted = 0;
    for (long i = 0; i < count; ++i) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, state, 32, 2, normal);
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_delete_property_checked(c, window, state));
        if (error) {
            std::free(error);
            break;
        }
        ++deleted;
        nanosleep(&nap, nullptr);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, state, 32, 2, normal);
    xcb_flush(c);
    std::printf("%ld\n", deleted);
    xcb_disconnect(c);
    return deleted == count ? 0 : 1;
}
