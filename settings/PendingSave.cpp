#include "settings/PendingSave.h"

#include "errors/Exceptions.h"
#include "settings/ClientSettings.h"

void PendingSave::loaded(const Options& shown) {
    const std::lock_guard<std::mutex> held(m_mutex);
    m_shownAutoRun = shown.autoRun;
}

void PendingSave::waitWith(const QByteArray& appDir, const Options& options) {
    const std::lock_guard<std::mutex> held(m_mutex);
    m_waiting = Waiting{appDir, options};
}

Options PendingSave::save(const QByteArray& appDir, const Options& options) {
    const std::lock_guard<std::mutex> held(m_mutex);
    return saveHeld(appDir, options, true);
}

Options PendingSave::saveHeld(const QByteArray& appDir, const Options& options, bool boxFollows) {
    // Ticked since the last save: the user's word is newer than the desktop's switch.
    const Options saved =
        ClientSettings::save(appDir, options, m_autostart, options.autoRun && !m_shownAutoRun);
    m_shownAutoRun = boxFollows ? saved.autoRun : options.autoRun;
    m_waiting.reset();
    return saved;
}

void PendingSave::writeWaiting() noexcept {
    const std::lock_guard<std::mutex> held(m_mutex);
    if (!m_waiting)
        return;
    try {
        const Waiting waiting = *m_waiting;
        saveHeld(waiting.appDir, waiting.options, false);
    } catch (...) {
        // The end's own save tries again and says why, where it can.
    }
}
