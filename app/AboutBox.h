// Help > About: the seven lines, modal to the window but without an event loop of
// its own, so that an exchange waiting meanwhile ends on time and the timers and the
// menu go on; centred on the screen, not on the work area or the window.
#pragma once

class QString;
class QWidget;

void openAboutBox(QWidget* window, const QString& webHost);
