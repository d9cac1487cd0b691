// A minimal in-process loopback server for the benchmarks: reads one request's
// header block, answers with a fixed reply and closes; as fast as a server gets.
#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>

class LoopbackServer {
public:
    explicit LoopbackServer(QByteArray reply);
    ~LoopbackServer();
    quint16 port() const { return m_port; }
    long served() const { return m_served; }

private:
    void run();
    QByteArray m_reply;
    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_served{0};
    std::thread m_thread;
};
