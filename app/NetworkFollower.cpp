#include "NetworkFollower.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

namespace {

qint64 nowMs() { return QDeadlineTimer::current().deadline(); }

} // namespace

NetworkFollower::NetworkFollower(QObject* parent, int settleMs, int minGapMs)
    : QObject(parent), m_coalescer(settleMs, minGapMs), m_atLastCycle(m_addresses.addresses()) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NetworkFollower::due);
    connect(&m_addresses, &AddressWatch::changed, this, [this] { changed(false); });
    watchForResume();
}

void NetworkFollower::changed(bool resumed) {
    m_resumed = m_resumed || resumed;
    m_coalescer.changed(nowMs());
    schedule();
}

void NetworkFollower::schedule() {
    if (const auto at = m_coalescer.due())
        m_timer.start(int(std::max<qint64>(0, *at - nowMs())));
}

void NetworkFollower::due() {
    if (!m_coalescer.fire(nowMs())) {
        schedule();
        return;
    }
    // Every change since has come as a notification, which the watch has read.
    const AddressWatch::Addresses now = m_addresses.addresses();
    const bool resumed = m_resumed;
    m_resumed = false;
    if (!resumed && now == m_atLastCycle)
        return;
    m_atLastCycle = now;
    emit cycleWanted();
}

void NetworkFollower::prepareForSleep(bool sleeping) {
    // False: the machine has woken up; the network gets a moment first.
    if (!sleeping)
        changed(true);
}

void NetworkFollower::watchForResume() {
    // Connecting to the system bus waits for its answer: on a thread of its own, so
    // that a bus that hangs never holds the window. The answer comes back through
    // the event loop, and only while this object still wants it.
    struct Receiver {
        std::mutex mutex;
        QPointer<NetworkFollower> follower;
    };
    auto receiver = std::make_shared<Receiver>();
    receiver->follower = this;
    connect(this, &QObject::destroyed, [receiver] {
        std::lock_guard lock(receiver->mutex);
        receiver->follower = nullptr;
    });
    std::thread([receiver] {
        const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus,
                                                                  QStringLiteral("velnor-system"));
        std::lock_guard lock(receiver->mutex);
        if (!bus.isConnected() || !receiver->follower)
            return;
        QMetaObject::invokeMethod(
            receiver->follower.data(),
            [receiver, bus] {
                NetworkFollower* follower = receiver->follower.data();
                if (!follower)
                    return;
                follower->m_system = bus;
                // Without a sender, so that Qt does not ask (and wait) who owns the name.
                follower->m_system.connect(QString(), QStringLiteral("/org/freedesktop/login1"),
                                           QStringLiteral("org.freedesktop.login1.Manager"),
                                           QStringLiteral("PrepareForSleep"), follower,
                                           SLOT(prepareForSleep(bool)));
            },
            Qt::QueuedConnection);
    }).detach();
}
