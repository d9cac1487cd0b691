// Which of the program's icons the tray shows: our StatusNotifierItem where a watcher
// with a host takes it, our XEmbed icon where an XEmbed tray is the only way, never
// both. Facts go in as they arrive (the bus's and the watcher's answers, their
// silence, the item taken or refused, the icon embedded); out come the questions to
// ask next and the choice. No bus, no X call, no clock: the order of events is a
// table in tests/tst_presence.cpp.
#pragma once

class TrayChoice {
public:
    enum class Fact {
        NoBus,          // there is no session bus at all
        BusSilent,      // the bus did not say in time whether a watcher is there
        BusLost,        // the bus connection is gone: nothing more will answer
        WatcherAbsent,  // no watcher owns the name (an answer, or its owner went)
        WatcherPresent, // a watcher owns the name (an answer, or a new owner)
        HostShown,      // the watcher says a host shows items
        HostNotShown,   // the watcher says no host shows items
        HostSilent,     // the watcher did not answer the host question in time
        HostLost,       // the watcher's answer can no longer come
        HostSignal,     // the watcher announced that a host came or went
        ItemAccepted,   // the watcher took our item
        ItemRefused,    // the watcher refused our item
        ItemLate,       // the watcher did not answer our item in time
        ItemDropped,    // the watcher (its owner) said our item is gone while we hold its name
        NameRefused,    // the bus gave the item no name of its own
        Released,       // the start's first request has left: the XEmbed icon may come
        Embedded,       // an XEmbed tray has taken our icon in (reparented it)
        Unembedded,     // it has let it go, or the tray is gone
    };
    // The question that the tray presence puts next, if any.
    enum class Ask {
        None,
        WatcherAgain, // the bus, whether a watcher is there, without a bound
        Host,         // the watcher, whether a host shows items, within the bound
        HostAgain,    // the same without a bound: a late answer still counts
        Offer,        // a name for the item, then the watcher takes it
    };
    struct Steps {
        Ask ask = Ask::None;
        bool withdrawItem = false; // the item's name goes: the item was offered or shown
    };

    // `xembedPlatform`: XEmbed trays exist here (X11).
    // How often one watcher may drop our shown item before the XEmbed icon serves
    // instead: a panel that reads the bus's names as it starts (GNOME's extension,
    // enabled late) drops the double it made of our item, and takes it again; one
    // that keeps dropping it means it.
    static constexpr int kOffersAfterDrops = 3;
    // How often one watcher may leave our item unanswered past the bound before it
    // counts as refusing it: a watcher that always answers late would otherwise keep
    // the item in question and every icon away.
    static constexpr int kLateAnswers = 1;
    // How many watchers in a row may fail our item (refuse it, drop it past the
    // offers above, answer it late past the answers above) before a later one is
    // not offered it while our XEmbed icon shows in a tray: a panel that crashes and
    // is restarted over and over would otherwise take the one icon away at every
    // restart. Where no XEmbed tray shows the icon, every new watcher is tried.
    static constexpr int kFailingWatchers = 2;

    explicit TrayChoice(bool xembedPlatform) : m_xembedPlatform(xembedPlatform) {}

    Steps take(Fact fact);

    // Our XEmbed icon should be up (made and docked in whatever tray has the selection).
    bool xembedIcon() const { return m_xembedUp; }
    // An icon is known to be shown: hiding the window leaves a way back.
    bool usable() const;
    // Still finding out which icon can be shown: usable() may soon change.
    bool settling() const;
    bool itemShown() const { return m_item == Item::Shown; }

private:
    enum class Bus {
        Unknown,  // waiting for the bus to say whether a watcher is there
        Silent,   // the bus did not answer in time; asked again without a bound
        Answered, // the bus said whether a watcher owns the name
        None,     // no session bus
    };
    enum class Host {
        Unasked,  // no watcher, or not asked yet
        Pending,  // asked within the bound
        Shown,    // a host shows items
        NotShown, // no host shows items
        Silent,   // no answer within the bound; asked on without one
    };
    enum class Item {
        Off,     // not offered
        Asking,  // its name requested and the watcher asked to take it
        Shown,   // the watcher took it
        Refused, // the watcher said no: not offered again to this watcher
    };

    void forgetWatcher(Steps& steps);
    void leaveItem(Steps& steps, Item next);
    void failed(Steps& steps);
    bool xembedMayCome() const;

    bool m_xembedPlatform;
    Bus m_bus = Bus::Unknown;
    bool m_watcher = false;
    Host m_host = Host::Unasked;
    Item m_item = Item::Off;
    bool m_released = false;
    bool m_embedded = false;
    bool m_xembedUp = false;
    int m_drops = 0;           // of this watcher: times it dropped our shown item
    int m_lates = 0;           // of this watcher: times it answered our item past the bound
    int m_failing = 0;         // watchers in a row that failed our item
    bool m_failed = false;     // this watcher is one of them
    bool m_passedOver = false; // this watcher was not offered the item: it is one too many
};
