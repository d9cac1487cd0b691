#include "app/UpdateCycle.h"

UpdateCycle::Step UpdateCycle::trigger(Trigger t) {
    if (m_started)
        return Step::None;
    // A normal show promises an expose or the focus; a platform that never sends
    // either still gets the work a little later.
    if (t == Trigger::ShownNormally)
        return Step::ArmLatest;
    m_started = true;
    return Step::FirstActivation;
}

bool UpdateCycle::ask(Asker asker) {
    // Even when its own cycle finds one waiting (the menu's, before the first
    // activation came), the first activation has happened: the news may ask now.
    if (asker == Asker::FirstActivation)
        m_activated = true;
    if (m_running || (asker == Asker::Network && !m_activated))
        return false;
    m_running = true;
    return true;
}

bool UpdateCycle::spoken(Event event, bool windowActive) {
    return windowActive && event != Event::AboutToSend && event != Event::Connected;
}
