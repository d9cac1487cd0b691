#include "HostResolver.h"

#include <QMetaObject>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>
#include <thread>

// One lookup's shared state: the lookup thread posts its answer only while the
// resolver still wants it, under the lock that the resolver takes to give it up.
struct SystemHostResolver::Pending {
    std::mutex mutex;
    QObject* receiver = nullptr; // null once cancelled
};

SystemHostResolver::~SystemHostResolver() { cancel(); }

void SystemHostResolver::lookup(const QString& host, Callback done) {
    cancel();
    m_done = std::move(done);
    auto pending = std::make_shared<Pending>();
    pending->receiver = &m_receiver;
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
        std::lock_guard lock(pending->mutex);
        if (!pending->receiver)
            return;
        QMetaObject::invokeMethod(
            pending->receiver,
            [this, pending, address] {
                if (m_pending != pending)
                    return;
                m_pending.reset();
                Callback callback = std::move(m_done);
                m_done = nullptr;
                if (callback)
                    callback(address);
            },
            Qt::QueuedConnection);
    }).detach();
}

void SystemHostResolver::cancel() {
    if (m_pending) {
        std::lock_guard lock(m_pending->mutex);
        m_pending->receiver = nullptr;
    }
    m_pending.reset();
    m_done = nullptr;
}
