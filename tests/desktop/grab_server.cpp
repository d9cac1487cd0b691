// Grabs the X server for SECONDS, as any client may: while it holds the grab, the
// server hears no other client. Prints "grabbed" once it holds it. The X clients test
// sends SIGTERM to the client meanwhile.
//   velnor_grab_server SECONDS
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const unsigned seconds = unsigned(std::strtoul(argv[1], nullptr, 10));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_grab_server(c);
    // A round trip: the grab is the server's once it has answered.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("grabbed\n");
    std::fflush(stdout);
    ::sleep(seconds);
    xcb_ungrab_server(c);
    xcb_disconnect(c);
    return 0;
}
