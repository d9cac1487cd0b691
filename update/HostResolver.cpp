/*
 * Runs the blocking name lookup on a detached thread and brings the answer back through an
 * AnswerChannel that both sides share. A new lookup or cancel() closes the previous channel, and a
 * posted answer compares its own channel with m_pending, so a superseded result does not reach the
 * callback.
 */
#include "update/HostResolver.h"

#include "ground/AnswerChannel.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

SystemHostResolver::~SystemHostResolver() { cancel(); }

void SystemHostResolver::lookup(const QString& host, Callback done) {
    cancel();
    m_done = std::move(done);
    auto pending = std::make_shared<AnswerChannel>(&m_receiver);
    m_pending = pending;
    // getaddrinfo blocks; it runs beside the event loop, never on it.
    std::thread([pending, name = host.toStdString(), this] {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        std::optional<quint32> address;
        if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) == 0) {
            for (const addrinfo* a = list; a; a = a->ai_next)
                if (a->ai_family == AF_INET) {
                    address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
                    break;
                }
            ::freeaddrinfo(list);
        }
        pending->post([this, pending, address] {
            if (m_pending != pending)
                return;
            m_pending.reset();
            // The callback is moved out and the members are cleared before it runs, so it may
            // start another lookup from inside.
            Callback callback = std::move(m_done);
            m_done = nullptr;
            if (callback)
                callback(address);
        });
    }).detach();
}

void SystemHostResolver::cancel() {
    if (m_pending)
        m_pending->close();
    m_pending.reset();
    m_done = nullptr;
}
