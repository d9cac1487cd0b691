// Asks for an update cycle when the network under the machine changes: an IPv4
// address of an up, non-loopback interface added, removed or replaced, or a resume
// from suspend (the login manager's PrepareForSleep on the system bus). Changes are
// coalesced: one cycle a few seconds after a burst settles, at most one a minute.
#pragma once

#include "AddressWatch.h"
#include "ChangeCoalescer.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

class NetworkFollower : public QObject {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 3000;
    static constexpr int kMinGapMs = 60000;

    explicit NetworkFollower(QObject* parent = nullptr, int settleMs = kSettleMs,
                             int minGapMs = kMinGapMs);

signals:
    // A cycle should start, as if Timer1 had fired.
    void cycleWanted();

private slots:
    void prepareForSleep(bool sleeping);

private:
    void changed(bool resumed);
    void schedule();
    void due();
    void watchForResume();

    AddressWatch m_addresses;
    ChangeCoalescer m_coalescer;
    QTimer m_timer;
    // The addresses when the last extra cycle was asked for (or at the start): an
    // address that came and went again asks for nothing.
    AddressWatch::Addresses m_atLastCycle;
    bool m_resumed = false;
    // The system bus, once connected: kept, or its signals would stop with it.
    QDBusConnection m_system{QString()};
};
