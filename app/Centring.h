// Where a window goes on the screen: its frame centred in an area, never with its
// top left corner above or left of the area's.
#pragma once

class QRect;
class QWidget;

void centreIn(QWidget* window, const QRect& area);
