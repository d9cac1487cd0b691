// The program icon, as the window, the taskbar and the tray show it.
#pragma once

#include <QIcon>

// The icon in its two sizes, 16 and 32 pixels.
QIcon programIcon();
