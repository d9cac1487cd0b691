#include "HostResolver.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QtEndian>

SystemHostResolver::~SystemHostResolver() { cancel(); }

void SystemHostResolver::lookup(const QString& host, Callback done) {
    cancel();
    m_done = std::move(done);
    m_lookupId = QHostInfo::lookupHost(host, [this](const QHostInfo& info) {
        m_lookupId = -1;
        std::optional<quint32> address;
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                address = qToBigEndian(a.toIPv4Address());
                break;
            }
        }
        Callback done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done(address);
    });
}

void SystemHostResolver::cancel() {
    if (m_lookupId != -1)
        QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
    m_done = nullptr;
}
