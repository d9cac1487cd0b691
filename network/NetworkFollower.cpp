#include "network/NetworkFollower.h"

#include "ground/Clock.h"
#include "network/ResumeListener.h"

#include <algorithm>

using Clock::nowMs;

NetworkFollower::NetworkFollower(QObject* parent, int settleMs, int minGapMs)
    : NetworkNews(parent), m_resume(new ResumeListener(this)), m_coalescer(settleMs, minGapMs),
      m_reported(m_addresses.addresses()) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NetworkFollower::due);
    connect(&m_addresses, &AddressWatch::changed, this, [this] { changed(false); });
    // The network gets a moment after waking up, as after any change.
    connect(m_resume, &ResumeListener::resumed, this, [this] { changed(true); });
}

void NetworkFollower::exchangeStarted() {
    m_exchanging = true;
    // Every change so far has come as a notification, which the watch has read:
    // this request leaves from the addresses there are now.
    m_reported = m_addresses.addresses();
}

void NetworkFollower::exchangeEnded() {
    m_exchanging = false;
    // A cycle that came due meanwhile goes now, from the event loop, not from
    // inside the cycle that is ending.
    if (m_coalescer.due())
        m_timer.start(0);
}

void NetworkFollower::changed(bool resumed) {
    m_resumed = m_resumed || resumed;
    m_coalescer.changed(nowMs());
    schedule();
}

void NetworkFollower::schedule() {
    if (const auto at = m_coalescer.due())
        m_timer.start(int(std::max<qint64>(0, *at - nowMs())));
}

void NetworkFollower::due() {
    const qint64 now = nowMs();
    if (!m_coalescer.ready(now)) {
        schedule();
        return;
    }
    // The exchange under way left before the change: this one waits for its end.
    if (m_exchanging)
        return;
    // Nothing new to tell (the set came back to what was reported): the minute is
    // not used up by it.
    if (!m_resumed && m_addresses.addresses() == m_reported) {
        m_coalescer.drop();
        return;
    }
    // The news counts as told from the moment the cycle starts: a change while it
    // waits asks for the next one. Not taken (the window's first cycle has not run
    // yet, and will bring the news), it never counted.
    const ChangeCoalescer untold = m_coalescer;
    m_coalescer.fire(nowMs());
    m_resumed = false;
    if (!askForCycle()) {
        m_coalescer = untold;
        m_coalescer.drop();
    }
}
