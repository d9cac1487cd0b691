// Sends WINDOW the _NET_ACTIVE_WINDOW message that xfwm4 sends a window it makes
// active, as any client on the display can: the walk uses it to set the order in
// which the window under an open box heard it was active after the box did.
//   velnor_forge_activation WINDOW
#include "XAtom.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_atom_t type = internAtom(c, "_NET_ACTIVE_WINDOW");
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = type;
    m.data.data32[0] = 1;
    m.data.data32[1] = XCB_CURRENT_TIME;
    char wire[32] = {};
    std::memcpy(wire, &m, sizeof m);
    // No mask: to the client that made the window.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_send_event_checked(c, 0, window, 0, wire));
    const int code = type && !error ? 0 : 1;
    std::free(error);
    xcb_disconnect(c);
    return code;
}
