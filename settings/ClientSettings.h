// The options file and the autostart entry kept in step, as the window's load and
// save use them: the entry follows the options that were written, never leads them.
#pragma once

#include "settings/OptionsFile.h"

#include <QByteArray>

class AutostartStore;

namespace ClientSettings {

// The options in Options.ini of `appDir`; the missing parts read as their defaults.
Options load(const QByteArray& appDir);
// The file first; only a file that was written brings the entry in line with its
// "Load on startup". A failed write raises "Unable to write to <path>" and touches
// no entry; a failed entry raises its own text after the file is written.
// "Load on startup" is read against the entry first, as at the start: where the
// desktop's own switch has the program off, that is the newer word unless the user
// ticked the box since the last save (`tickedAnew`), and "off" is saved. Returns the
// options as they were saved.
Options save(const QByteArray& appDir, Options options, AutostartStore& autostart,
             bool tickedAnew = false);
// The entry in line with `enabled`. A store that is not available is left alone,
// and nothing is reported.
void refreshAutostart(AutostartStore& autostart, bool enabled, const QByteArray& appDir);

} // namespace ClientSettings
