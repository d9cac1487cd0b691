// A loopback server that plays one script per accepted connection: the exact bytes
// to send, where to pause, whether to close or reset; and records what it received.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>

#include <atomic>
#include <mutex>
#include <thread>

struct Step {
    enum class Kind { ReadRequest, Send, Drip, Pause, Hold, Flood, Reset };
    Kind kind;
    QByteArray bytes;
    int ms = 0;

    // Reads until the empty line that ends the request's header block.
    static Step readRequest() { return {Kind::ReadRequest, {}, 0}; }
    static Step send(QByteArray b) { return {Kind::Send, std::move(b), 0}; }
    // One byte every `msPerByte`.
    static Step drip(QByteArray b, int msPerByte) { return {Kind::Drip, std::move(b), msPerByte}; }
    static Step pause(int ms) { return {Kind::Pause, {}, ms}; }
    // Keeps the connection open until the client closes it or `ms` pass.
    static Step hold(int ms) { return {Kind::Hold, {}, ms}; }
    // Sends `chunk` again and again until the client closes or `ms` pass.
    static Step flood(QByteArray chunk, int ms) { return {Kind::Flood, std::move(chunk), ms}; }
    // Ends the connection with a reset instead of a close.
    static Step reset() { return {Kind::Reset, {}, 0}; }
};
using Script = QList<Step>;
Q_DECLARE_METATYPE(Script)

class FakeServer {
public:
    // Connection n plays scripts[n]; connections past the last script are closed at once.
    explicit FakeServer(QList<Script> scripts, const char* address = "127.0.0.1", int backlog = 8);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    quint16 port() const { return m_port; }
    // Off: nothing received is kept, so that a long run measures the client alone.
    void setRecording(bool on) { m_recording = on; }
    // On: connections past the last script play the last one again (a benchmark's
    // server, answering every request alike).
    void setRepeatingLast(bool on) { m_repeatLast = on; }
    // The bytes received on each connection so far.
    QList<QByteArray> received() const;
    int connections() const { return m_connections; }
    // Waits (bounded) until the server has finished `n` connections.
    bool waitForConnections(int n, int timeoutMs = 5000) const;

    // A script that answers one request with `reply` and closes.
    static Script answer(const QByteArray& reply) {
        return {Step::readRequest(), Step::send(reply)};
    }

private:
    void run();
    void play(int fd, const Script& script, QByteArray& received);

    QList<Script> m_scripts;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_recording{true};
    std::atomic<bool> m_repeatLast{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_finished{0};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_received;
    std::thread m_thread;
};

// A listening socket whose accept queue is full, so that a connection to it is
// never established: the "connection timed out" case on loopback.
class StalledListener {
public:
    StalledListener();
    ~StalledListener();
    quint16 port() const { return m_port; }
    bool ready() const { return m_ready; }

private:
    int m_listenFd = -1;
    QList<int> m_fillers;
    quint16 m_port = 0;
    bool m_ready = false;
};
