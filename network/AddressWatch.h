// Follows the kernel's IPv4 address notifications (a netlink route socket read through
// a socket notifier: no thread, no polling) and says when the set of IPv4 addresses of
// the machine's up, non-loopback interfaces has changed.
#pragma once

#include <QObject>
#include <QSet>
#include <QtGlobal>

class QSocketNotifier;

class AddressWatch : public QObject {
    Q_OBJECT
public:
    using Addresses = QSet<quint32>; // network byte order

    explicit AddressWatch(QObject* parent = nullptr);
    ~AddressWatch() override;
    // False where the kernel gives no notifications (then nothing is ever reported).
    bool watching() const { return m_fd >= 0; }
    // The addresses now, as the system lists them.
    static Addresses current();
    // The addresses as the last notification (or the start) left them.
    Addresses addresses() const { return m_last; }

signals:
    // The set differs from the one before the notification.
    void changed();

private:
    void readNotifications();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    Addresses m_last;
};
