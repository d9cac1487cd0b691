// Every timing of the design, in one place: the window's environment hands them
// down, and tests that shorten one name it here.
#pragma once

namespace Timings {
// Each wait of the exchange: resolve, connect, send, each read.
constexpr int kWaitMs = 5000;
// The whole exchange, repeats included.
constexpr int kExchangeLimitMs = 60000;
// Timer1: one update cycle every ten minutes.
constexpr int kCycleIntervalMs = 600000;
// TimerSave: a change is saved this long after the last keystroke or click.
constexpr int kSaveDelayMs = 1000;
// A burst of network changes asks for one cycle once it has been quiet this long.
constexpr int kNetworkSettleMs = 3000;
// At least this between two cycles that network changes ask for.
constexpr int kNetworkGapMs = 60000;
// How long the session bus or a tray's watcher may take to answer before it counts
// as absent (and is asked on without a bound).
constexpr int kTrayAnswerMs = 3000;
// How long a minimise sent while no window manager runs is repeated once one does.
constexpr int kLateWindowManagerMs = 60000;
// How long the system bus may take to answer one call of the resume listener.
constexpr int kSystemBusAnswerMs = 5000;
// A system bus that is there but refused us, or went, is tried again after this
// pause, doubled each time up to the longest. A bus whose socket is missing is
// tried only when the socket's folder changes.
constexpr int kSystemBusRetryFirstMs = 1000;
constexpr int kSystemBusRetryLongestMs = 60000;
// The caret blinks from a key or click until this long after the last one.
constexpr int kCaretBlinkMs = 5000;
// How often the window asks whether a window manager runs by now, while it waits
// for one (only then).
constexpr int kPresenceTickMs = 500;
// A window shown by us that is neither on screen nor minimised this long after is
// shown anew: a window manager that was starting or going took no notice of its map.
constexpr int kShowUnansweredMs = 1500;
// A window, or a box, is centred again this long after it is shown: the frame's
// size is known only once the window manager has framed it.
constexpr int kCentreAgainMs = 50;
// The first activation's work starts this long after the first show at the latest,
// where the platform never tells that the window is on screen.
constexpr int kFirstActivationLatestMs = 1000;
// A later start waits this long at most for the running copy's answer (its window
// forward); the copy gives a caller as long to say what it asks.
constexpr int kRunningCopyAnswerMs = 5000;
// A later start that finds the copy's lock held but nobody listening yet (it is
// between its lock and its listen, its line is full, or it is ending) tries again
// after this pause, within the bound above.
constexpr int kRunningCopyRetryMs = 10;
// A copy whose lock or socket a cleaner removed makes them anew this long after the
// kernel's last word of it: a cleaner that removes the whole folder is through by then.
constexpr int kRunningCopyRemakeMs = 100;
// A later start whose running copy is ending (its last box waits for the user)
// waits this long at most for it to end, and then starts as the first copy.
constexpr int kRunningCopyEndingMs = 30000;
// After a termination signal, the event loop has this long to end the program; where
// it is not reached (an X server stopped or grabbed), the program ends at once.
constexpr int kTerminationBoundSeconds = 2;
// Desktops that can wait before starting an autostart entry wait this many seconds,
// so that the panel and its tray are there first (X-GNOME-Autostart-Delay).
constexpr int kAutostartDelaySeconds = 3;
} // namespace Timings
