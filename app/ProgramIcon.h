// The program icon, as the window, the taskbar and the tray show it.
#pragma once

#include <QIcon>

// The icon in its two sizes, 16 and 32 pixels: the window's and the taskbar's.
QIcon programIcon();
// The icon in every size from 16 to 256 pixels, for the tray's slot of any size.
QIcon trayIcon();
