// The program's open boxes (About, an error box) brought back with their window:
// un-minimised where the window manager minimised them with it, on top and active,
// and to where the user is.
#pragma once

#include <QByteArray>

class Desktop;
class QWidget;

namespace OpenBoxes {

// Every visible box but `window` itself; `startupId`: the token of the start that
// asked, or empty.
void bringForward(Desktop& desktop, const QByteArray& startupId, const QWidget* window = nullptr);

} // namespace OpenBoxes
