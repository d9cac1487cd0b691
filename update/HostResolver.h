// The host lookup seam: the exchange asks for an IPv4 address without blocking the
// event loop; tests pass in their own so that no test queries DNS.
#pragma once

#include "ground/AnswerChannel.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class HostResolver {
public:
    // The first IPv4 address of the answer in network byte order, or nothing
    // when the name does not resolve.
    using Callback = std::function<void(std::optional<quint32>)>;

    virtual ~HostResolver() = default;
    // Starts a lookup; `done` runs later from the event loop, unless cancel() came first.
    virtual void lookup(const QString& host, Callback done) = 0;
    virtual void cancel() = 0;
};

// Looks names up through the system resolver, on a thread of its own, so that
// a slow name server never stops the window.
class SystemHostResolver : public HostResolver {
public:
    ~SystemHostResolver() override;
    void lookup(const QString& host, Callback done) override;
    void cancel() override;

private:
    std::shared_ptr<AnswerChannel> m_pending; // the lookup under way's way back
    Callback m_done;
    QObject m_receiver; // the answer arrives through it on the event loop's thread
};
