// The window's saves through one door: the one a second after the last change, the
// one at the end, and the program's last moment (a termination signal, a display
// that froze or died), which must neither lose what the countdown would have written
// nor wait on the display to write it.
#pragma once

#include "settings/OptionsFile.h"

#include <QByteArray>

#include <mutex>
#include <optional>

class AutostartStore;

class PendingSave {
public:
    explicit PendingSave(AutostartStore& autostart) : m_autostart(autostart) {}

    // The options the window shows once the file is read: "Load on startup" as the
    // last word that the user gave the program.
    void loaded(const Options& shown);
    // A change started the countdown: what its save would write, into `appDir`.
    void waitWith(const QByteArray& appDir, const Options& options);
    // The save into `appDir`, the file then the entry; raises as ClientSettings::save.
    // Returns the options as they were saved, which the window's boxes follow.
    Options save(const QByteArray& appDir, const Options& options);
    // What waits for the countdown, written now, from any thread and without the
    // display; raises nothing (what fails stays waiting for the end's own save).
    void writeWaiting() noexcept;

private:
    struct Waiting {
        QByteArray appDir;
        Options options;
    };
    // `boxFollows`: the window shows the saved options' "Load on startup" afterwards
    // (its own save), or keeps what it showed (the last words, which touch no widget).
    Options saveHeld(const QByteArray& appDir, const Options& options, bool boxFollows);

    std::mutex m_mutex;
    AutostartStore& m_autostart;
    std::optional<Waiting> m_waiting;
    // "Load on startup" as the window showed it after the last load or save: ticked
    // since then is the user's newer word.
    bool m_shownAutoRun = false;
};
