// The network's news as the window takes it: a change of the machine's addresses or
// a resume asks for an update cycle, and the window says whether one ran. The
// desktop hands it out (Desktop::followNetwork); NetworkFollower is the real one.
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
