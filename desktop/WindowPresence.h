// Where the window is: on screen, minimised on the taskbar, or hidden in the tray.
// The user's wish (the window, or the tray after a minimise or Start Minimized), the
// tray's facts, what the window manager reports and the time go in; one action
// comes out, which the window carries out. No window, no X call, no clock: the
// orders that desktops have shown are a table in tests/tst_presence.cpp.
#pragma once

#include <cstdint>

class WindowPresence {
public:
    // How often a restore that the window manager turns into a minimise is shown
    // again, and a minimise of ours that it maps as a normal window (one that it was
    // still taking out of the tray) is sent again.
    static constexpr int kReshows = 3;

    enum class Wish { Screen, Tray };
    // What the window is now, as the platform reports it.
    enum class Shown { Hidden, Minimised, Normal };
    enum class Action {
        None,     // nothing to do
        Show,     // on screen as a normal window, raised and active, no minimised state left
        Minimise, // minimised on the taskbar (asked anew, whatever Qt thinks it is)
        Hide,     // out of sight: the tray's icon brings it back
        Wait,     // nothing yet: ask again at the next tick
        Remap,    // out of sight, then Show: a map that nobody took is made anew
        Settle,   // nothing inside the state change: settled() once it has run
    };
    struct Facts {
        bool trayUsable = false;   // an icon is known to be shown
        bool traySettling = false; // which icon can show is still being found out
        bool windowManager = true; // a window manager runs
        bool mapAwaited = false;   // a map of ours is not yet answered (on screen, or given up)
        // Shown as Normal, though the toolkit takes it for minimised: the window
        // manager keeps it out of sight on another workspace, which is no minimise.
        bool elsewhere = false;
        Shown shown = Shown::Normal;
    };

    // `lateWindowManagerMs`: how long a minimise sent while no window manager runs is
    // sent again once one does.
    explicit WindowPresence(int64_t lateWindowManagerMs)
        : m_lateWindowManagerMs(lateWindowManagerMs) {}

    // Start Minimized, at the first activation.
    Action toTray(const Facts& facts, int64_t nowMs);
    // The tray's icon asks for the window.
    Action restoreAsked(const Facts& facts);
    // usable() or settling() of the tray changed.
    Action trayChanged(const Facts& facts);
    // The window's state changed while it is mapped (the window manager's doing, or ours).
    Action stateReported(const Facts& facts);
    // The state change that asked for Settle has run: a hide or a minimise decided
    // there is taken only if the window is still where it was (the tray as it is now:
    // one that went meanwhile, whose news found the window not yet hidden, leaves it
    // on the taskbar).
    Action settled(const Facts& facts);
    // The window manager wrote the window's states anew. The toolkit reports a
    // minimise once, and the window manager may name it in the states only after
    // that report: a window that seemed only elsewhere then is minimised.
    Action statesWritten(const Facts& facts);
    // The window is on screen as a normal window.
    void exposedNormally() {
        m_restoring = false;
        m_remaps = 0;
    }
    // The window manager let the window go while it was to be seen: it took a hide
    // and a map of ours in the other order (it was busy, or stopped) and left the
    // window unmanaged, where neither the taskbar nor a tray has it. Mapped anew
    // where the wish has it. While a map of ours waits for its answer, the notice is
    // the leave of the map before it (its WM_STATE gone for our hide, told late):
    // nothing, as a hide and a map again would only race the window manager taking
    // the window in; showUnanswered sees to a map that never comes on screen.
    Action withdrawn(const Facts& facts);
    // A show of ours had no answer: Timings::kShowUnansweredMs after it, the window
    // is neither on screen nor minimised (a window manager that was starting, or
    // going, took no notice of its map, and the window would stay where neither the
    // taskbar nor the tray can bring it back).
    Action showUnanswered(const Facts& facts);
    // While waiting(): every Timings::kPresenceTickMs.
    Action tick(const Facts& facts, int64_t nowMs);

    bool waiting() const { return m_waitUntil >= 0; }
    Wish wish() const { return m_wish; }

private:
    // A minimise of ours: taken once the window manager reports the window minimised.
    Action minimise(bool afresh);
    Action hide();
    // `action` decided inside a state change, taken by settled().
    Action settleOn(Action action);

    int64_t m_lateWindowManagerMs;
    Wish m_wish = Wish::Screen;
    bool m_restoring = false;
    int m_reshows = 0;
    bool m_minimising = false; // a minimise of ours that no report has shown taken yet
    int m_reminimises = 0;
    int m_remaps = 0;
    int64_t m_waitUntil = -1; // a late window manager is waited for until then
    // What the last state change decided, carried out once it has run.
    Action m_settling = Action::None;
    // At the last state change the window was only elsewhere.
    bool m_elsewhere = false;
};
