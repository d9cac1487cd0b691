// Asks for an update cycle when the network under the machine changes: an IPv4
// address of an up, non-loopback interface added, removed or replaced, or a resume
// from suspend (the login manager's PrepareForSleep on the system bus). Changes are
// coalesced: one cycle a few seconds after a burst settles, at most one a minute.
// A cycle asked for while an exchange waits starts once it has ended, since the
// request under way left before the change.
#pragma once

#include "network/AddressWatch.h"
#include "network/ChangeCoalescer.h"
#include "network/NetworkNews.h"

#include <QObject>
#include <QTimer>

class ResumeListener;

class NetworkFollower : public NetworkNews {
    Q_OBJECT
public:
    NetworkFollower(QObject* parent, int settleMs, int minGapMs);

    // The window tells when a cycle's request leaves (any cycle: the timer's, the
    // menu's or one asked for here) and when its exchange has ended.
    void exchangeStarted() override;
    void exchangeEnded() override;

private:
    void changed(bool resumed);
    void schedule();
    void due();

    AddressWatch m_addresses;
    ResumeListener* m_resume;
    ChangeCoalescer m_coalescer;
    QTimer m_timer;
    // The addresses when the last request left (or at the start): an address that
    // came and went again asks for nothing.
    AddressWatch::Addresses m_reported;
    bool m_resumed = false;
    bool m_exchanging = false; // an exchange waits: a due cycle waits for its end
};

// The machine's own network, for the program.
class SystemNetworkNews : public NetworkNewsSource {
public:
    NetworkNews* follow(int settleMs, int minGapMs, QObject* parent) override {
        return new NetworkFollower(parent, settleMs, minGapMs);
    }
};
