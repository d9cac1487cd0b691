#include "desktop/TrayChoice.h"

void TrayChoice::leaveItem(Steps& steps, Item next) {
    if (m_item == Item::Asking || m_item == Item::Shown)
        steps.withdrawItem = true;
    m_item = next;
}

void TrayChoice::failed(Steps& steps) {
    leaveItem(steps, Item::Refused);
    if (!m_failed)
        ++m_failing;
    m_failed = true;
}

void TrayChoice::forgetWatcher(Steps& steps) {
    // A watcher that showed our item to its end has served: the count starts again.
    if (m_item == Item::Shown)
        m_failing = 0;
    // Whatever the old watcher took or refused counts for nobody now.
    leaveItem(steps, Item::Off);
    m_host = Host::Unasked;
    m_drops = 0;
    m_lates = 0;
    m_failed = false;
    m_passedOver = false;
}

TrayChoice::Steps TrayChoice::take(Fact fact) {
    Steps steps;
    switch (fact) {
    case Fact::NoBus:
        m_bus = Bus::None;
        m_watcher = false;
        forgetWatcher(steps);
        break;
    case Fact::BusSilent:
        m_bus = Bus::Silent;
        steps.ask = Ask::WatcherAgain;
        break;
    case Fact::BusLost:
        m_bus = Bus::Silent;
        break;
    case Fact::WatcherAbsent:
        m_bus = Bus::Answered;
        m_watcher = false;
        forgetWatcher(steps);
        break;
    case Fact::WatcherPresent:
        m_bus = Bus::Answered;
        m_watcher = true;
        forgetWatcher(steps);
        m_host = Host::Pending;
        steps.ask = Ask::Host;
        // One failing watcher after another, while a tray shows the XEmbed icon: the
        // icon stays where it is.
        if (m_failing >= kFailingWatchers && m_xembedUp && m_embedded) {
            m_item = Item::Refused;
            m_passedOver = true;
        }
        break;
    case Fact::HostShown:
        if (!m_watcher)
            break;
        m_host = Host::Shown;
        break;
    case Fact::HostNotShown:
        if (!m_watcher)
            break;
        m_host = Host::NotShown;
        leaveItem(steps, m_item == Item::Refused ? Item::Refused : Item::Off);
        break;
    case Fact::HostSilent:
    case Fact::HostLost:
        if (!m_watcher)
            break;
        // A watcher that does not answer counts as absent until it does.
        m_host = Host::Silent;
        leaveItem(steps, m_item == Item::Refused ? Item::Refused : Item::Off);
        if (fact == Fact::HostSilent)
            steps.ask = Ask::HostAgain;
        break;
    case Fact::HostSignal:
        // News, also from a watcher that was silent before.
        if (m_watcher && m_host != Host::Pending) {
            m_host = Host::Pending;
            steps.ask = Ask::Host;
        }
        break;
    case Fact::ItemAccepted:
        if (m_item == Item::Asking)
            m_item = Item::Shown;
        break;
    case Fact::ItemRefused:
        if (m_item == Item::Asking)
            failed(steps);
        break;
    case Fact::ItemLate:
        if (m_item != Item::Asking)
            break;
        // Its late yes must not show a second icon: the item leaves the bus. Once,
        // the watcher's next answer decides anew; again, it counts as a no.
        if (++m_lates > kLateAnswers) {
            failed(steps);
            break;
        }
        leaveItem(steps, Item::Off);
        m_host = Host::Silent;
        steps.ask = Ask::HostAgain;
        break;
    case Fact::ItemDropped:
        if (m_item != Item::Shown)
            break;
        // The host shows it no more: offered anew under a new name, a few times.
        if (++m_drops > kOffersAfterDrops)
            failed(steps);
        else
            leaveItem(steps, Item::Off);
        break;
    case Fact::NameRefused:
        // Asking again would be refused again: the XEmbed icon serves instead.
        if (m_item == Item::Asking)
            m_item = Item::Refused;
        break;
    case Fact::Released:
        m_released = true;
        break;
    case Fact::Embedded:
        m_embedded = true;
        break;
    case Fact::Unembedded:
        m_embedded = false;
        // The tray that showed the icon instead has gone: the watcher is asked after all.
        if (m_passedOver && m_item == Item::Refused)
            m_item = Item::Off;
        m_passedOver = false;
        break;
    }
    if (m_bus == Bus::Answered && m_watcher && m_host == Host::Shown && m_item == Item::Off &&
        steps.ask == Ask::None) {
        m_item = Item::Asking;
        steps.ask = Ask::Offer;
    }
    const bool itemBusy = m_item == Item::Asking || m_item == Item::Shown;
    // The XEmbed icon goes first whenever the item is offered: at no moment are both
    // shown. Once up, it stays up while the item is not offered, so a question put
    // again to the watcher does not make it flicker.
    m_xembedUp = m_xembedPlatform && m_released && !itemBusy && (m_xembedUp || xembedMayCome());
    if (!m_xembedUp)
        m_embedded = false;
    return steps;
}

bool TrayChoice::xembedMayCome() const {
    // Only once the bus has said which tray the desktop has: a watcher that stays
    // silent may yet take the item, and two icons would then show.
    if (m_bus == Bus::None)
        return true;
    return m_bus == Bus::Answered &&
           (!m_watcher || m_host == Host::NotShown || m_item == Item::Refused);
}

bool TrayChoice::usable() const { return m_item == Item::Shown || (m_xembedUp && m_embedded); }

bool TrayChoice::settling() const {
    return m_bus == Bus::Unknown || m_item == Item::Asking || m_host == Host::Pending ||
           (m_watcher && m_host == Host::Unasked) || (!m_released && m_item != Item::Shown);
}
