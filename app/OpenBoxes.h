// The program's open boxes (About, an error box) brought back with their window:
// un-minimised where the window manager minimised them with it, on top and active,
// and to where the user is. And the keys kept with a box while it is open.
#pragma once

#include <QByteArray>

class Desktop;
class QObject;
class QWidget;

namespace OpenBoxes {

// Every visible box but `window` itself, and those withdrawn with it; `startupId`: the
// token of the start that asked, or empty.
void bringForward(Desktop& desktop, const QByteArray& startupId, const QWidget* window = nullptr);

// Every visible box but `window` itself, withdrawn with it as it goes to the tray:
// off the screen and the taskbar, nothing of the program left to click but the icon
// (IceWM leaves a box that it minimised with its window on the taskbar otherwise).
void withdrawWith(const QWidget* window);
// The boxes withdrawn with their window, back once it is on screen again, on top and
// active.
void showWithdrawn();

// The visible modal box that keeps `window` from input (where several do, the
// topmost one, which takes the input), or null.
QWidget* blockingBox(const QWidget* window);

// `window` activated, or the box that keeps it from input where one is open.
void activate(QWidget& window);

// From now on, for as long as `context` lives, a window that becomes the focus window
// while a box keeps it from input hands the focus on to the box.
void keepKeysWithTheBox(QObject* context);

} // namespace OpenBoxes
