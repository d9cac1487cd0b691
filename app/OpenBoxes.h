// The program's open boxes (About, an error box) brought back with their window:
// un-minimised where the window manager minimised them with it, on top and active,
// and to where the user is. And the keys kept with a box while it is open.
#pragma once

#include <QByteArray>

class Desktop;
class QObject;
class QWidget;

namespace OpenBoxes {

// Every visible box but `window` itself; `startupId`: the token of the start that
// asked, or empty.
void bringForward(Desktop& desktop, const QByteArray& startupId, const QWidget* window = nullptr);

// The visible modal box that keeps `window` from input (where several do, the
// topmost one, which takes the input), or null.
QWidget* blockingBox(const QWidget* window);

// `window` activated, or the box that keeps it from input where one is open.
void activate(QWidget& window);

// From now on, for as long as `context` lives, a window that becomes the focus window
// while a box keeps it from input hands the focus on to the box.
void keepKeysWithTheBox(QObject* context);

} // namespace OpenBoxes
