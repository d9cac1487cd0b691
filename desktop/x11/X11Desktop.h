// What the X server tells about the desktop around the window, where the program
// runs on X11; elsewhere every answer is the one that changes nothing.
#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

class QAbstractNativeEventFilter;

namespace X11Desktop {

// A window manager has announced itself (_NET_SUPPORTING_WM_CHECK on the root
// window). True where the platform is not X11: there is nothing to wait for.
bool windowManagerRunning();

// `window`, which Qt takes for minimised, is minimised indeed. A window manager that
// keeps to ICCCM gives the Iconic state to every window it keeps out of sight, those
// on another workspace too, and names the minimised ones in _NET_WM_STATE
// (_NET_WM_STATE_HIDDEN). Qt 6.4 means to weigh that name, but asks whether the
// window manager supports the atom numbered 256 instead of that one, so that on a
// server where that number fell to another atom, every switch of workspace reads
// as a minimise. Where the window manager supports the name, a window is minimised
// only where it carries the name; every other one is as Qt says, and every one
// where the platform is not X11.
bool minimised(unsigned long window);

// The window's next map is a normal one: WM_HINTS' initial state says Normal. Qt
// leaves the Iconic of an earlier minimise there, and a window manager that takes
// the hint at its word would map a window that the user asked back as minimised.
void mapNormallyNext(unsigned long window);

// `window` comes to the current workspace and is activated with the time of the
// launcher's `startupId` (its "_TIME" part), whose start is then over: the window
// manager weighs the activation as one the user has just asked for.
void bringToUser(unsigned long window, const QByteArray& startupId);

// The bytes of the screen's XSETTINGS: its manager's _XSETTINGS_SETTINGS property
// (the owner of _XSETTINGS_S<screen>); empty where there is none.
QByteArray xsettings();

// Hears the server say that the window manager let `window` go (as it names it at
// that moment: its WM_STATE deleted, and where the window manager lists the windows
// it manages, the window not among them), and runs `withdrawn` once for each time;
// that the window's _NET_WM_STATE was written, and runs `statesChanged`. A client's
// forged notice is not heard, and a deletion of WM_STATE by another client while
// the window manager still lists the window steers nothing.
// Installed by its owner as the application's native event filter.
std::unique_ptr<QAbstractNativeEventFilter> withdrawalWatch(std::function<unsigned long()> window,
                                                            std::function<void()> withdrawn,
                                                            std::function<void()> statesChanged);

} // namespace X11Desktop
