// A worker thread's way back to an object on the event loop: the thread's answer is
// posted to the object only while the object still wants it, under the lock that
// the object takes to give it up. Nobody ever waits for the thread; held by both
// sides through a shared_ptr.
#pragma once

#include <QObject>

#include <functional>
#include <mutex>

class AnswerChannel {
public:
    explicit AnswerChannel(QObject* receiver) : m_receiver(receiver) {}

    // From the thread: `answer` runs later on the receiver's thread, unless the
    // channel was closed first (or the receiver has gone by then).
    void post(std::function<void()> answer);
    // From the receiver's thread: no answer comes from now on.
    void close();

private:
    std::mutex m_mutex;
    QObject* m_receiver; // null once closed
};
