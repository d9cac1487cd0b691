#include "network/AddressWatch.h"

#include "update/InterfaceList.h"

#include <QSocketNotifier>

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

AddressWatch::AddressWatch(QObject* parent) : QObject(parent) {
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_fd < 0)
        return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // Links too: an interface that goes down keeps its address but no longer counts.
    local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_last = current();
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AddressWatch::readNotifications);
}

AddressWatch::~AddressWatch() {
    if (m_fd >= 0)
        ::close(m_fd);
}

AddressWatch::Addresses AddressWatch::current() {
    Addresses set;
    for (const InterfaceEntry& e : systemInterfaceEntries().value_or(std::vector<InterfaceEntry>{}))
        if (e.up && !e.loopback)
            set.insert(e.address);
    return set;
}

void AddressWatch::readNotifications() {
    // What the messages say does not matter: only the set they leave behind does, so
    // they are drained and the set is read once. An overrun (ENOBUFS) means the same.
    char buffer[8192];
    for (int reads = 0; reads < 64; ++reads) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0 || (n < 0 && (errno == EINTR || errno == ENOBUFS)))
            continue;
        break;
    }
    const Addresses now = current();
    if (now == m_last)
        return;
    m_last = now;
    emit changed();
}
