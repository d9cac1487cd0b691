// The atom of a name on a tool's own X connection, made where it does not exist yet
// unless `onlyIfExists`; XCB_ATOM_NONE where the server does not answer or, asked
// so, knows no such name. The one way the desktop tests' X tools ask for one.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

inline xcb_atom_t internAtom(xcb_connection_t* c, const std::string& name,
                             bool onlyIfExists = false) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}
