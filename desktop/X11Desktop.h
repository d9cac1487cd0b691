// What the X server tells about the desktop around the window, where the program
// runs on X11; elsewhere every answer is the one that changes nothing.
#pragma once

namespace X11Desktop {

// A window manager has announced itself (_NET_SUPPORTING_WM_CHECK on the root
// window). True where the platform is not X11: there is nothing to wait for.
bool windowManagerRunning();

// The window's next map is a normal one: WM_HINTS' initial state says Normal. Qt
// leaves the Iconic of an earlier minimise there, and a window manager that takes
// the hint at its word would map a window that the user asked back as minimised.
void mapNormallyNext(unsigned long window);

} // namespace X11Desktop
