// The toolkit's words while its application object opens the display, held back:
// where no display can be opened, Qt ends the program with a fatal message and a
// core dump. Instead the user reads one line, and the program ends with 1; where
// the display opens, Qt's words are written as Qt would have written them.
#pragma once

namespace HeldMessages {

// From here on Qt's messages wait; a fatal one ends the program with its line.
void hold();
// The messages that waited, written; Qt writes its own again.
void release();

} // namespace HeldMessages
