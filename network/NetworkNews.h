// The network's news as the window takes it: a change of the machine's addresses or
// a resume asks for an update cycle, and the window says whether one ran. The
// window's environment names where it comes from (NetworkNewsSource);
// NetworkFollower is the real news, SystemNetworkNews the real source.
#pragma once

#include <QObject>

#include <functional>
#include <utility>

// News of the network under the machine: an address change or a resume.
class NetworkNews : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Who starts a cycle, as if Timer1 had fired, when the news asks for one; it
    // answers whether one started (and by then has run).
    void setCycleStarter(std::function<bool()> start) { m_start = std::move(start); }
    // When a cycle's request leaves (any cycle's), and when its exchange has ended.
    virtual void exchangeStarted() = 0;
    virtual void exchangeEnded() = 0;

protected:
    bool askForCycle() { return m_start && m_start(); }

private:
    std::function<bool()> m_start;
};

// Where the window's news of the network comes from.
class NetworkNewsSource {
public:
    virtual ~NetworkNewsSource() = default;
    // The network's news, owned by `parent`, coalesced by these times.
    virtual NetworkNews* follow(int settleMs, int minGapMs, QObject* parent) = 0;
};
