/*
 * Both halves of a save start from one `appDir`: the options file's path is built from it, and the
 * autostart store gets it unchanged. Exceptions pass straight through to the caller.
 */
#include "settings/ClientSettings.h"

#include "settings/AutostartStore.h"

namespace ClientSettings {

Options load(const QByteArray& appDir) { return OptionsFile::load(OptionsFile::pathIn(appDir)); }

void save(const QByteArray& appDir, const Options& options, AutostartStore& autostart) {
    OptionsFile::save(OptionsFile::pathIn(appDir), options);
    refreshAutostart(autostart, options.autoRun, appDir);
}

void refreshAutostart(AutostartStore& autostart, bool enabled, const QByteArray& appDir) {
    if (autostart.available())
        autostart.apply(enabled, appDir);
}

} // namespace ClientSettings
