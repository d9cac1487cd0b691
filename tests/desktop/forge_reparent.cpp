// Sends WINDOW one ReparentNotify saying that PARENT took it in, as any client on the
// display can: the X server marks it as sent (send_event), and no tray stands behind
// it. The tray test uses it to show that our icon does not take it at its word.
//   velnor_forge_reparent WINDOW PARENT
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const auto parent = xcb_window_t(std::strtoul(argv[2], nullptr, 0));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_reparent_notify_event_t event{};
    event.response_type = XCB_REPARENT_NOTIFY;
    event.event = window;
    event.window = window;
    event.parent = parent;
    // Every event on the wire is 32 bytes.
    char wire[32] = {};
    std::memcpy(wire, &event, sizeof event);
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, wire));
    const int code = error ? 1 : 0;
    std::free(error);
    xcb_disconnect(c);
    return code;
}
