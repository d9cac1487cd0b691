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
void save(const QByteArray& appDir, const Options& options, AutostartStore& autostart);
// The entry in line with `enabled`. A store that is not available is left alone,
// and nothing is reported.
void refreshAutostart(AutostartStore& autostart, bool enabled, const QByteArray& appDir);

} // namespace ClientSettings
