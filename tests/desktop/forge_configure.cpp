// Configures WINDOW to WIDTH by HEIGHT, as any client on the display can: a tray
// sizes its icons so, and nothing keeps another client from doing the same with any
// size up to the largest an X window can have. The X clients test gives our
// XEmbed icon the largest.
//   velnor_forge_configure WINDOW WIDTH HEIGHT
#include <xcb/xcb.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const uint32_t size[2] = {uint32_t(std::strtoul(argv[2], nullptr, 10)),
                              uint32_t(std::strtoul(argv[3], nullptr, 10))};
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_configure_window_checked(c, window,
                                        XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size));
    const int code = error ? 1 : 0;
    std::free(error);
    xcb_disconnect(c);
    return code;
}
