// Tells when the machine has woken from suspend: the login manager's
// PrepareForSleep(false) on the system bus, from the login manager alone.
// The system bus is reached through a private connection of its own, driven on a
// thread of its own: not through QtDBus, whose one manager thread makes every
// connection of the program, so that a system bus that never answers would hold the
// session bus, the tray and the window behind it. Every wait on that thread is
// bounded but the two that only wait for news: the bus's own bytes, and a socket that
// is missing. Nobody ever waits for the thread, which a stop descriptor wakes, and a
// bus that goes is tried again later.
#pragma once

#include "ground/Timings.h"

#include <QObject>

#include <memory>

class ResumeListener : public QObject {
    Q_OBJECT
public:
    // Each call on the bus waits this long at most.
    static constexpr int kAnswerMs = Timings::kSystemBusAnswerMs;

    explicit ResumeListener(QObject* parent = nullptr);
    // Lets the thread go without waiting for it: woken, it ends at once.
    ~ResumeListener() override;

signals:
    void resumed();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
