// The window's controls as they were designed: 263 x 190 design pixels below the
// menu bar, every position and size scaled with the user's text, the three frames,
// their captions and edits, the menu and its keys. Builds them on the window, under
// its contract names, and connects each to its handler.
#pragma once

class QFont;
class Tfrm_client;

namespace ClientLayout {

// How much larger than the design the layout is drawn in `font`: by the text's height,
// and more where a wider face would cut the check boxes' captions.
double scaleFor(const QFont& font);
void build(Tfrm_client& window, double scale);

} // namespace ClientLayout
