// SIGTERM, SIGINT and SIGHUP kept for the event loop: the handler only writes a byte
// into a socket pair, and whoever reads its other end ends the program its own way.
// No Qt here: the entry point catches them before the toolkit has run anything.
// Between the two ends stands a thread that does nothing until a signal comes: it
// says the program's last words first (the options that wait for their countdown,
// written without the display), and only then tells the event loop. The way out is
// bounded: where the event loop cannot be reached (it waits on an X server that is
// stopped or grabbed by another client), the program ends with 0 a little later
// without touching the display.
#pragma once

#include <functional>

// Installs the handlers once (a signal that the program was started with ignored
// stays ignored) and returns the end to read, or -1 where no pair could be made.
int catchTerminationSignals();

// What must be done at the end before anything that may wait on the display: run
// on the signals' own thread before the event loop hears of a signal, and at an exit
// that the toolkit makes itself (an X connection that broke). It must touch no
// display and wait on nobody. Replaces the words before; an empty one clears them,
// after words that are running have ended.
void setLastWords(std::function<void()> words);
