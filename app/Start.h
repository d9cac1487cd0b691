// The start's steps, each a named call: main() runs them in the order that carries
// the program's behaviour, and says that order and its reasons once.
#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

class SingleInstance;
class Tfrm_client;
class VelnorApplication;
struct ClientEnvironment;

namespace Start {

// The application object, with the toolkit's words held while it opens the display,
// so that a missing display is one line and not a core dump; the one place it is made.
std::unique_ptr<VelnorApplication> makeApplication(int& argc, char** argv);
// Where the single instance ended this start (the copy came forward, or a signal
// came), its exit status; where the copy is elsewhere, silent or still ending, the
// box and the line that say so, and 1. Nothing where this start goes on.
std::optional<int> handOver(const SingleInstance& instance, int& argc, char** argv);
// The application object's names, icon and way of quitting.
void setUpApplication();
// The desktop's general font where no platform theme gives it (LXQt).
void takeDesktopFont();
// The window, built under a guard that shows the box of a failure; nothing then, and
// the single instance is told that this copy ends first.
std::unique_ptr<Tfrm_client> buildWindow(const ClientEnvironment& environment,
                                         const QByteArray& appDir, SingleInstance& instance);
// The window joined to the program: termination signals and the session's end close
// it, later starts bring it forward.
void connectWindow(VelnorApplication& app, Tfrm_client& window, SingleInstance& instance);
// Once the window is up: where this copy runs on its own (no place to meet others
// in), a box over the window says so.
void sayWhereAlone(const SingleInstance& instance);
// After the event loop: later starts wait for this copy's end; the options saved once
// more, with the box of a failure only where someone is there to answer it.
int end(const VelnorApplication& app, Tfrm_client& window, SingleInstance& instance);

} // namespace Start
