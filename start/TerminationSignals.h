// SIGTERM, SIGINT and SIGHUP kept for the event loop: the handler only writes a byte
// into a socket pair, and whoever reads its other end ends the program its own way.
// No Qt here: the entry point catches them before the toolkit has run anything.
// The way out is bounded: where the event loop cannot be reached (it waits on an X
// server that is stopped or grabbed by another client), the program ends with 0 a
// little later without touching the display. The options were written within a
// second of their last change, so nothing the user made is lost that way.
#pragma once

// Installs the handlers once (a signal that the program was started with ignored
// stays ignored) and returns the end to read, or -1 where no pair could be made.
int catchTerminationSignals();
