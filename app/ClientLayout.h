// The window's controls as they were designed: 263 x 190 design pixels below the
// menu bar, every position and size scaled with the user's text, the three frames,
// their captions and edits, the menu and its keys. Builds them on the window, under
// its contract names, and connects each to its handler.
#pragma once

class QFont;
class QSize;
class Tfrm_client;

namespace ClientLayout {

// How much larger than the design the layout is drawn in `font`: by the text's height,
// and more where a wider face would cut the check boxes' captions.
double scaleFor(const QFont& font);
// The window's outer size in `font`, as the layout draws it, with room for a frame.
QSize windowSizeFor(const QFont& font);
// `font`, or where the window in it would not fit `room`, the largest size of its
// face whose window does (never below 8 points).
QFont fitting(const QFont& font, const QSize& room);
void build(Tfrm_client& window, double scale);
// Every control where the design puts it at `scale`, and the window's size with them:
// the build's last step, and again at a new text size.
void place(Tfrm_client& window, double scale);

} // namespace ClientLayout
