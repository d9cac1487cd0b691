// Prints the window that owns the selection NAME (a tray owns _NET_SYSTEM_TRAY_S0
// once it stands), and exits with 0; 1 where nobody owns it. The desktop tests wait
// for a tray by it.
//   velnor_selection_owner NAME
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, uint16_t(std::strlen(argv[1])), argv[1]), nullptr);
    xcb_window_t owner = xcb_window_t(XCB_WINDOW_NONE);
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(reply);
    }
    std::free(atom);
    xcb_disconnect(c);
    if (owner == XCB_WINDOW_NONE)
        return 1;
    std::printf("0x%x\n", owner);
    return 0;
}
