// Makes atoms of its own until the server's atom numbered NUMBER is one of them, so
// that no program that comes later (a window manager) has an atom of that number.
// Prints the number of the last atom made; fails where the server had numbered its
// atoms past NUMBER already.
//   velnor_pad_atoms NUMBER
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const unsigned long number = std::strtoul(argv[1], nullptr, 10);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_atom_t last = XCB_ATOM_NONE;
    bool first = true;
    // Bounded: a server answers each new name with the next number.
    for (unsigned i = 0; i < 100000 && last < number; ++i, first = false) {
        const std::string name = "_VELNOR_TEST_PAD_" + std::to_string(i);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
        if (!reply)
            return 1;
        last = reply->atom;
        std::free(reply);
        if (first && last > number) {
            std::printf("past %lu already: %u\n", number, last);
            return 3;
        }
    }
    std::printf("%u\n", last);
    xcb_disconnect(c);
    return last == number ? 0 : 1;
}
