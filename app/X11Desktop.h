// What the X server tells about the desktop around the window, where the program
// runs on X11; elsewhere every answer is the one that changes nothing.
#pragma once

namespace X11Desktop {

// A window manager has announced itself (_NET_SUPPORTING_WM_CHECK on the root
// window). True where the platform is not X11: there is nothing to wait for.
bool windowManagerRunning();

} // namespace X11Desktop
