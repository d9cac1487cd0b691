#include "settings/ClientSettings.h"

#include "settings/AutostartStore.h"

namespace ClientSettings {

Options load(const QByteArray& appDir) { return OptionsFile::load(OptionsFile::pathIn(appDir)); }

Options save(const QByteArray& appDir, Options options, AutostartStore& autostart,
             bool tickedAnew) {
    // The user unticked the program in the desktop's settings while it ran: an
    // entry rewritten from the box would undo that at the next login.
    if (options.autoRun && !tickedAnew && autostart.switchedOff(appDir))
        options.autoRun = false;
    OptionsFile::save(OptionsFile::pathIn(appDir), options);
    refreshAutostart(autostart, options.autoRun, appDir);
    return options;
}

void refreshAutostart(AutostartStore& autostart, bool enabled, const QByteArray& appDir) {
    if (autostart.available())
        autostart.apply(enabled, appDir);
}

} // namespace ClientSettings
