// The update cycle's decisions, with no window, no clock and no Qt: when the first
// activation's work runs (once, whichever of the platform's activation, the first
// expose, the first show or the latest start comes first), whether an asked cycle
// starts (never while one waits; the network's news not before the first one), and
// what the status line does with each of the exchange's events. The window carries
// them out; the orders are a table in tests/tst_cycle.cpp.
#pragma once

class UpdateCycle {
public:
    // What may start the first activation's work.
    enum class Trigger {
        Activated,      // the platform says the window has the focus
        Exposed,        // the window's own platform window is on screen
        ShownMinimised, // the first show, already minimised (no expose will come)
        ShownNormally,  // the first show, normally: an expose or the focus should follow
        Latest,         // the latest start after a normal show has come
    };
    enum class Step {
        None,            // nothing: the work has been started already, or waits
        FirstActivation, // run the work now (Start Minimized, the first cycle)
        ArmLatest,       // give it a latest start (Timings::kFirstActivationLatestMs)
    };
    Step trigger(Trigger t);
    // The first activation's work has been handed out: later triggers do nothing.
    bool started() const { return m_started; }

    // Who asks for a cycle.
    enum class Asker { FirstActivation, Timer, Menu, Network };
    // True when the cycle starts now; the window then runs it and calls ended().
    // A cycle asked for while one waits is dropped: the running one brings the news,
    // the timer the next. The network's news before the first activation is dropped
    // too: the first cycle, still to come, brings it.
    bool ask(Asker asker);
    void ended() { m_running = false; }
    bool running() const { return m_running; }

    // What an event of the exchange (or of the options) does to the status line.
    enum class Event {
        AboutToSend, // "Communicating"
        Connected,   // "Connecting..."
        Status,      // the exchange's own status text
        Succeeded,   // "Updated" and the time
        Failed,      // "Failed"
        Raised,      // the failure's own text
        Saved,       // "Configuration Saved"
    };
    // Whether the line's new text is told to a screen reader: outcomes are, to the
    // user at the window (who asked for an update or changed a setting), not in the
    // middle of their work elsewhere every ten minutes; the passing steps of an
    // exchange are not worth their breath.
    static bool spoken(Event event, bool windowActive);

private:
    bool m_started = false; // the first activation's work has been handed out
    bool m_activated = false;
    bool m_running = false;
};
