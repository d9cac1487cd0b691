// Sends COUNT MANAGER messages to the root window, each saying that a new tray owns
// the system tray selection of screen 0, as any client on the display can (a tray
// that starts sends one). The copies test floods the client with them.
//   velnor_forge_manager COUNT
#include "XAtom.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const long count = std::strtol(argv[1], nullptr, 10);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto atom = [c](const char* name) { return internAtom(c, name); };
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = root;
    m.type = atom("MANAGER");
    m.data.data32[0] = XCB_CURRENT_TIME;
    m.data.data32[1] = atom("_NET_SYSTEM_TRAY_S0");
    m.data.data32[2] = root;
    char wire[32] = {};
    std::memcpy(wire, &m, sizeof m);
    for (long i = 0; i < count; ++i)
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, wire);
    // Every one delivered before this ends.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const int code = xcb_connection_has_error(c) ? 1 : 0;
    xcb_disconnect(c);
    return code;
}
