// The X server as this room reaches it, in one place: which kind of display the
// program runs on, Qt's own connection to the server, atoms by name, and the screen
// and root window that the display names. Where the program does not run on X11
// there is no connection, and every caller answers as if nothing were there to ask.
#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

namespace X11 {

enum class Display { X11, Wayland, Other };
// The kind of display Qt's platform drives.
Display display();
// Qt's connection to the X server; nullptr where the display is not X11.
xcb_connection_t* connection();
// The atom named `name` (made where it does not exist, unless `onlyIfExists`);
// XCB_ATOM_NONE where the server does not answer.
xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name, bool onlyIfExists = false);
// The X screen that the display names (":0.1" is screen 1), as the start worked it
// out (useScreen); 0 until then.
int screenNumber();
void useScreen(int screen);
// That screen's root window.
xcb_window_t rootOf(xcb_connection_t* c, int screen);

} // namespace X11
