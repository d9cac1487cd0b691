// The tray's choice and the window's presence, one row per order of events that a
// desktop has shown or may show: panels late or first, watchers silent, late or
// without a host, trays that hang, window managers that come late or take a stale
// hint at its word.
#include "desktop/TrayChoice.h"
#include "desktop/TrayClicks.h"
#include "desktop/WindowPresence.h"

#include <QTest>

namespace {

// "WatcherPresent HostShown" -> the facts, by their names in the enum.
QList<TrayChoice::Fact> factsOf(const QString& text) {
    static const QMap<QString, TrayChoice::Fact> names = {
        {"NoBus", TrayChoice::Fact::NoBus},
        {"BusSilent", TrayChoice::Fact::BusSilent},
        {"BusLost", TrayChoice::Fact::BusLost},
        {"WatcherAbsent", TrayChoice::Fact::WatcherAbsent},
        {"WatcherPresent", TrayChoice::Fact::WatcherPresent},
        {"HostShown", TrayChoice::Fact::HostShown},
        {"HostNotShown", TrayChoice::Fact::HostNotShown},
        {"HostSilent", TrayChoice::Fact::HostSilent},
        {"HostLost", TrayChoice::Fact::HostLost},
        {"HostSignal", TrayChoice::Fact::HostSignal},
        {"ItemAccepted", TrayChoice::Fact::ItemAccepted},
        {"ItemRefused", TrayChoice::Fact::ItemRefused},
        {"ItemLate", TrayChoice::Fact::ItemLate},
        {"ItemDropped", TrayChoice::Fact::ItemDropped},
        {"NameRefused", TrayChoice::Fact::NameRefused},
        {"Released", TrayChoice::Fact::Released},
        {"Embedded", TrayChoice::Fact::Embedded},
        {"Unembedded", TrayChoice::Fact::Unembedded},
    };
    QList<TrayChoice::Fact> facts;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        if (!names.contains(word))
            qFatal("no fact named %s", qPrintable(word));
        facts << names.value(word);
    }
    return facts;
}

QString askName(TrayChoice::Ask ask) {
    switch (ask) {
    case TrayChoice::Ask::None:
        return "None";
    case TrayChoice::Ask::WatcherAgain:
        return "WatcherAgain";
    case TrayChoice::Ask::Host:
        return "Host";
    case TrayChoice::Ask::HostAgain:
        return "HostAgain";
    case TrayChoice::Ask::Offer:
        return "Offer";
    }
    return "?";
}

// The end state of a presence: which icon is up and what the window may rely on.
QString iconOf(const TrayChoice& tray) {
    if (tray.itemShown() && tray.xembedIcon())
        return "both";
    if (tray.itemShown())
        return "item";
    return tray.xembedIcon() ? "xembed" : "none";
}

using Action = WindowPresence::Action;
using Shown = WindowPresence::Shown;

QString actionName(Action action) {
    switch (action) {
    case Action::None:
        return "None";
    case Action::Show:
        return "Show";
    case Action::Minimise:
        return "Minimise";
    case Action::Hide:
        return "Hide";
    case Action::Wait:
        return "Wait";
    case Action::Remap:
        return "Remap";
    case Action::Settle:
        return "Settle";
    }
    return "?";
}

} // namespace

class PresenceTest : public QObject {
    Q_OBJECT
private slots:
    // clang-format off
    void trayChoice_data() {
        // The facts as they arrive (NotX11 first: the platform is not X11); every
        // question put, in order; and the end: the icon up (item, xembed or none,
        // never both), then "usable" and "settling" where they hold, and how often
        // the item's name was given up ("withdrawn=N") where it was.
        QTest::addColumn<QString>("facts");
        QTest::addColumn<QString>("asks");
        QTest::addColumn<QString>("end");
        // A panel with a host, before the client and after it.
        QTest::newRow("host first") << "WatcherPresent HostShown ItemAccepted Released" << "Host Offer" << "item usable";
        QTest::newRow("released before the answers") << "Released WatcherPresent HostShown ItemAccepted" << "Host Offer" << "item usable";
        QTest::newRow("still asking the watcher") << "Released WatcherPresent" << "Host" << "none settling";
        QTest::newRow("item offered, not yet taken") << "Released WatcherPresent HostShown" << "Host Offer" << "none settling";
        QTest::newRow("no watcher, XEmbed tray") << "WatcherAbsent Released Embedded" << "" << "xembed usable";
        QTest::newRow("XEmbed icon not yet embedded") << "WatcherAbsent Released" << "" << "xembed";
        QTest::newRow("XEmbed waits for the first request") << "WatcherAbsent" << "" << "none settling";
        QTest::newRow("no bus at all") << "NoBus Released Embedded" << "" << "xembed usable";
        QTest::newRow("no bus, not X11") << "NotX11 NoBus Released" << "" << "none";
        QTest::newRow("a late panel: watcher after the XEmbed icon") << "WatcherAbsent Released Embedded WatcherPresent HostShown ItemAccepted" << "Host Offer" << "item usable";
        QTest::newRow("panel crashes: XEmbed again") << "WatcherPresent HostShown ItemAccepted Released WatcherAbsent Embedded" << "Host Offer" << "xembed usable withdrawn=1";
        QTest::newRow("host goes") << "WatcherPresent HostShown ItemAccepted Released HostSignal HostNotShown" << "Host Offer Host" << "xembed withdrawn=1";
        QTest::newRow("host goes, tray embeds") << "WatcherPresent HostShown ItemAccepted Released HostSignal HostNotShown Embedded" << "Host Offer Host" << "xembed usable withdrawn=1";
        // A watcher without a host, and one that refuses: the XEmbed icon, and never
        // Qt's check on the watcher (our icon asks nobody on the bus).
        QTest::newRow("watcher without a host") << "WatcherPresent HostNotShown Released Embedded" << "Host" << "xembed usable";
        QTest::newRow("host-less watcher then stalls") << "WatcherPresent HostNotShown Released Embedded HostSignal HostSilent" << "Host Host HostAgain" << "xembed usable";
        QTest::newRow("refused item") << "WatcherPresent HostShown ItemRefused Released Embedded" << "Host Offer" << "xembed usable withdrawn=1";
        QTest::newRow("refused, not offered again to the same watcher") << "WatcherPresent HostShown ItemRefused HostSignal HostShown Released" << "Host Offer Host" << "xembed withdrawn=1";
        QTest::newRow("refused, a new watcher takes it") << "WatcherPresent HostShown ItemRefused WatcherPresent HostShown ItemAccepted Released" << "Host Offer Host Offer" << "item usable withdrawn=1";
        QTest::newRow("no name for the item") << "WatcherPresent HostShown NameRefused Released Embedded" << "Host Offer" << "xembed usable";
        QTest::newRow("host appears for the host-less watcher") << "WatcherPresent HostNotShown Released Embedded HostSignal HostShown ItemAccepted" << "Host Host Offer" << "item usable";
        // Silence: a watcher or a bus that does not answer in time keeps the window on
        // the taskbar, and a late answer is a late answer, not a verdict.
        QTest::newRow("silent watcher") << "WatcherPresent HostSilent Released" << "Host HostAgain" << "none";
        QTest::newRow("answer 3.1 s late") << "WatcherPresent HostSilent Released HostShown ItemAccepted" << "Host HostAgain Offer" << "item usable";
        QTest::newRow("late, then says no host") << "WatcherPresent HostSilent Released HostNotShown Embedded" << "Host HostAgain" << "xembed usable";
        QTest::newRow("silent, then a host signal") << "WatcherPresent HostSilent Released HostSignal HostShown ItemAccepted" << "Host HostAgain Host Offer" << "item usable";
        QTest::newRow("item registration late") << "WatcherPresent HostShown ItemLate Released" << "Host Offer HostAgain" << "none withdrawn=1";
        QTest::newRow("item late, then the watcher answers") << "WatcherPresent HostShown ItemLate Released HostShown ItemAccepted" << "Host Offer HostAgain Offer" << "item usable withdrawn=1";
        QTest::newRow("silent bus") << "BusSilent Released" << "WatcherAgain" << "none";
        QTest::newRow("silent bus answers late: no watcher") << "BusSilent Released WatcherAbsent Embedded" << "WatcherAgain" << "xembed usable";
        QTest::newRow("bus lost") << "BusLost Released" << "" << "none";
        QTest::newRow("watcher gone mid-question") << "WatcherPresent WatcherAbsent Released Embedded" << "Host" << "xembed usable";
        QTest::newRow("host answer of nobody's watcher") << "WatcherAbsent HostShown Released" << "" << "xembed";
        // A frozen XEmbed tray owns its selection and never embeds: no icon counts.
        QTest::newRow("frozen XEmbed tray") << "WatcherAbsent Released" << "" << "xembed";
        QTest::newRow("tray lets the icon go") << "WatcherAbsent Released Embedded Unembedded" << "" << "xembed";
        // The XEmbed icon goes before the item is offered: never both.
        // A watcher that always answers the item late, with an XEmbed tray there: the
        // second late answer counts as a no, and the XEmbed icon serves.
        QTest::newRow("item late twice, XEmbed tray") << "WatcherPresent HostShown ItemLate Released HostShown ItemLate Embedded" << "Host Offer HostAgain Offer" << "xembed usable withdrawn=2";
        QTest::newRow("item late twice, no XEmbed tray") << "WatcherPresent HostShown ItemLate Released HostShown ItemLate" << "Host Offer HostAgain Offer" << "xembed withdrawn=2";
        QTest::newRow("a new watcher gets fresh tries") << "WatcherPresent HostShown ItemLate HostShown ItemLate WatcherPresent HostShown ItemAccepted Released" << "Host Offer HostAgain Offer Host Offer" << "item usable withdrawn=2";
        // GNOME's AppIndicator extension enabled late: its scan of the bus and our
        // registration make two items of ours, it drops one and says so while we
        // hold the name. Taken again under a new name; dropped for good, XEmbed.
        QTest::newRow("extension drops the double") << "Released WatcherPresent HostShown ItemAccepted ItemDropped ItemAccepted" << "Host Offer Offer" << "item usable withdrawn=1";
        QTest::newRow("dropped, being offered again") << "Released WatcherPresent HostShown ItemAccepted ItemDropped" << "Host Offer Offer" << "none settling withdrawn=1";
        QTest::newRow("dropped every time: XEmbed") << "Released WatcherPresent HostShown ItemAccepted ItemDropped ItemAccepted ItemDropped ItemAccepted ItemDropped ItemAccepted ItemDropped Embedded" << "Host Offer Offer Offer Offer" << "xembed usable withdrawn=4";
        QTest::newRow("a drop of an item not shown is none") << "Released WatcherPresent HostShown ItemDropped ItemAccepted" << "Host Offer" << "item usable";
        QTest::newRow("no item offered: a drop is none") << "WatcherAbsent Released Embedded ItemDropped" << "" << "xembed usable";
        // The extension's three parts in every order: its watcher, its host and its
        // XEmbed tray (the Embedded fact), before and after the first request left.
        QTest::newRow("extension: watcher, host, tray") << "WatcherPresent HostNotShown Released HostSignal HostShown ItemAccepted Embedded" << "Host Host Offer" << "item usable";
        QTest::newRow("extension: tray, watcher, host") << "WatcherAbsent Released Embedded WatcherPresent HostNotShown Embedded HostSignal HostShown ItemAccepted" << "Host Host Offer" << "item usable";
        QTest::newRow("extension: watcher, tray, host") << "Released WatcherPresent HostNotShown Embedded HostSignal HostShown ItemAccepted" << "Host Host Offer" << "item usable";
        QTest::newRow("extension: host answer before release, tray late") << "WatcherPresent HostShown ItemAccepted Released Embedded" << "Host Offer" << "item usable";
        QTest::newRow("extension: tray, then the watcher drops our double") << "WatcherAbsent Released Embedded WatcherPresent HostShown ItemAccepted ItemDropped ItemAccepted" << "Host Offer Offer" << "item usable withdrawn=1";
        // A panel that crashes and is restarted every second, dropping every item it
        // takes: two such watchers in a row, and while a tray shows the XEmbed icon
        // the next is not offered the item; without such a tray, each is.
        QTest::newRow("a panel restarting over and over: passed over from the third") << "Released WatcherAbsent Embedded WatcherPresent HostShown ItemAccepted ItemDropped ItemAccepted ItemDropped ItemAccepted ItemDropped ItemAccepted ItemDropped Embedded WatcherAbsent WatcherPresent HostShown ItemAccepted ItemDropped ItemAccepted ItemDropped ItemAccepted ItemDropped ItemAccepted ItemDropped Embedded WatcherAbsent WatcherPresent HostShown WatcherAbsent WatcherPresent HostShown" << "Host Offer Offer Offer Offer Host Offer Offer Offer Offer Host Host" << "xembed usable withdrawn=8";
        QTest::newRow("restarting over and over, no XEmbed tray: each is tried") << "Released WatcherAbsent WatcherPresent HostShown ItemAccepted ItemDropped ItemAccepted ItemDropped ItemAccepted ItemDropped ItemAccepted ItemDropped WatcherAbsent WatcherPresent HostShown ItemAccepted ItemDropped ItemAccepted ItemDropped ItemAccepted ItemDropped ItemAccepted ItemDropped WatcherAbsent WatcherPresent HostShown ItemAccepted" << "Host Offer Offer Offer Offer Host Offer Offer Offer Offer Host Offer" << "item usable withdrawn=8";
        QTest::newRow("passed over, then the tray goes: offered after all") << "Released WatcherAbsent Embedded WatcherPresent HostShown ItemRefused Embedded WatcherPresent HostShown ItemRefused Embedded WatcherPresent HostShown Unembedded ItemAccepted" << "Host Offer Host Offer Host Offer" << "item usable withdrawn=2";
        QTest::newRow("a watcher that served us starts the count again") << "Released WatcherAbsent Embedded WatcherPresent HostShown ItemRefused Embedded WatcherPresent HostShown ItemAccepted WatcherAbsent Embedded WatcherPresent HostShown ItemRefused Embedded WatcherPresent HostShown ItemAccepted" << "Host Offer Host Offer Host Offer Host Offer" << "item usable withdrawn=3";
        QTest::newRow("XEmbed down while the item is offered") << "WatcherAbsent Released Embedded WatcherPresent HostShown" << "Host Offer" << "none settling";
    }
    // clang-format on
    void trayChoice() {
        QFETCH(QString, facts);
        QFETCH(QString, asks);
        QFETCH(QString, end);
        const bool x11 = !facts.startsWith("NotX11 ");
        if (!x11)
            facts.remove(0, int(qstrlen("NotX11 ")));
        TrayChoice tray(x11);
        QStringList put;
        int withdrawn = 0;
        for (TrayChoice::Fact fact : factsOf(facts)) {
            const TrayChoice::Steps steps = tray.take(fact);
            if (steps.ask != TrayChoice::Ask::None)
                put << askName(steps.ask);
            withdrawn += steps.withdrawItem ? 1 : 0;
            // Never two icons, at any step.
            QVERIFY2(iconOf(tray) != "both", qPrintable(put.join(' ')));
        }
        QCOMPARE(put.join(' '), asks);
        QString got = iconOf(tray);
        if (tray.usable())
            got += " usable";
        if (tray.settling())
            got += " settling";
        if (withdrawn > 0)
            got += QString(" withdrawn=%1").arg(withdrawn);
        QCOMPARE(got, end);
    }

    // Steps "event facts... > Action" separated by "|". Events: toTray, restore,
    // tray, state, settled (the state change has run), states (the window manager
    // wrote the states), exposed, tick, withdrawn, unanswered. Facts: usable,
    // settling, nowm, hidden, min, normal (the default), elsewhere (normal, though
    // the toolkit takes it for minimised), awaited (a map of ours not yet answered),
    // t=MS (the time, for toTray and tick).
    // clang-format off
    void windowPresence_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("wish");
        QTest::addColumn<bool>("waiting");
        QTest::newRow("plain start") << "state normal > None" << "Screen" << false;
        QTest::newRow("Start Minimized, tray there") << "toTray usable > Hide" << "Tray" << false;
        QTest::newRow("Start Minimized, no icon yet") << "toTray settling > Minimise | state settling min > None" << "Tray" << false;
        QTest::newRow("Start Minimized, already minimised") << "toTray settling min > None" << "Tray" << false;
        // Xfce's panel 5 s after the client; MATE's, that honours the stale hint.
        QTest::newRow("late panel after Start Minimized") << "toTray settling > Minimise | state min > None | tray usable min > Hide | restore usable hidden > Show | exposed | state usable normal > None" << "Screen" << false;
        QTest::newRow("late panel, restore mapped iconic") << "toTray settling > Minimise | state min > None | tray usable min > Hide | restore usable hidden > Show | state usable min > Show | exposed | state usable normal > None" << "Screen" << false;
        QTest::newRow("panel first, restore mapped iconic twice") << "toTray usable > Hide | restore usable hidden > Show | state usable min > Show | state usable min > Show | exposed | state usable normal > None" << "Screen" << false;
        QTest::newRow("a window manager that insists on iconic") << "toTray usable > Hide | restore usable hidden > Show | state usable min > Show | state usable min > Show | state usable min > Show | state usable min > None" << "Screen" << false;
        QTest::newRow("minimised by the user after a restore") << "toTray usable > Hide | restore usable hidden > Show | exposed | state usable normal > None | state usable min > Settle | settled usable min > Hide" << "Tray" << false;
        // A restore asked while the window is on screen (a later start, a click on the
        // icon) leaves nothing pending that undoes the next minimise.
        QTest::newRow("restore while shown, then minimise") << "state usable normal > None | restore usable normal > Show | state usable min > Settle | settled usable min > Hide" << "Tray" << false;
        QTest::newRow("restore while shown, no tray, then minimise") << "restore normal > Show | state min > None" << "Tray" << false;
        QTest::newRow("two restores in a row while shown, then minimise") << "restore usable normal > Show | restore usable normal > Show | state usable min > Settle | settled usable min > Hide" << "Tray" << false;
        QTest::newRow("two restores in a row from the tray, then minimise") << "toTray usable > Hide | restore usable hidden > Show | restore usable hidden > Show | state usable min > Show | exposed | state usable normal > None | state usable min > Settle | settled usable min > Hide" << "Tray" << false;
        QTest::newRow("restore during the window manager's own unmap, then minimise") << "state usable min > Settle | settled usable min > Hide | restore usable min > Show | exposed | state usable normal > None | state usable min > Settle | settled usable min > Hide" << "Tray" << false;
        QTest::newRow("restore while shown after one from the tray") << "toTray usable > Hide | restore usable hidden > Show | exposed | state usable normal > None | restore usable normal > Show | state usable min > Settle | settled usable min > Hide" << "Tray" << false;
        // The user minimises: the tray if an icon shows, the taskbar otherwise.
        QTest::newRow("user minimises, icon shown") << "state usable min > Settle | settled usable min > Hide" << "Tray" << false;
        QTest::newRow("user minimises, no icon") << "state min > None | tray usable min > Hide" << "Tray" << false;
        // The hide that follows the minimise runs once the state change is over,
        // decided again then: the icon went in between (a panel stopped at that
        // moment), or the window is no longer minimised.
        QTest::newRow("user minimises, the icon goes before the hide") << "state usable min > Settle | settled min > None | tray usable min > Hide" << "Tray" << false;
        QTest::newRow("restored from the taskbar before the hide") << "state usable min > Settle | state usable normal > None | settled usable normal > None" << "Screen" << false;
        QTest::newRow("two reports of one minimise: one hide") << "state usable min > Settle | state usable min > Settle | settled usable min > Hide | settled hidden > None" << "Tray" << false;
        QTest::newRow("a restore asked before the hide") << "state usable min > Settle | restore usable min > Show | settled usable min > None" << "Screen" << false;
        // A switch of workspace: the toolkit takes the window for minimised, the
        // window manager's states say it is only elsewhere; the states may name a
        // minimise of the user's only after the toolkit's report.
        QTest::newRow("another workspace is no minimise") << "state usable elsewhere > None | states usable normal elsewhere > None" << "Screen" << false;
        QTest::newRow("the states name the minimise after the report") << "state usable elsewhere > None | states usable min > Settle | settled usable min > Hide" << "Tray" << false;
        QTest::newRow("states after a plain report steer nothing") << "state usable normal > None | states usable min > None" << "Screen" << false;
        QTest::newRow("elsewhere, then back: later states steer nothing") << "state usable elsewhere > None | state usable normal > None | states usable min > None" << "Screen" << false;
        QTest::newRow("back from the taskbar") << "state min > None | state normal > None | tray usable normal > None" << "Screen" << false;
        // The icon goes while the window is in the tray, and the bus is still asked.
        QTest::newRow("icon goes while hidden") << "toTray usable > Hide | tray hidden > Minimise" << "Tray" << false;
        QTest::newRow("icon goes, still settling") << "toTray usable > Hide | tray settling hidden > None" << "Tray" << false;
        // A panel restarting every second: the icon goes, and the minimise that brings
        // the window back to the taskbar meets a window manager still taking it out
        // of the tray, which maps it normal.
        QTest::newRow("a minimise from the tray mapped normal is sent again") << "toTray usable > Hide | tray hidden > Minimise | state normal > Settle | settled normal > Minimise | state min > None | tray usable min > Hide" << "Tray" << false;
        QTest::newRow("mapped normal again and again: left on screen") << "toTray usable > Hide | tray hidden > Minimise | state normal > Settle | settled normal > Minimise | state normal > Settle | settled normal > Minimise | state normal > Settle | settled normal > Minimise | state normal > None | tray usable normal > None" << "Screen" << false;
        QTest::newRow("the user's restore after our minimise was taken") << "toTray usable > Hide | tray hidden > Minimise | state min > None | state normal > None | tray usable normal > None" << "Screen" << false;
        QTest::newRow("frozen XEmbed tray: never hidden") << "toTray > Minimise | state min > None | tray min > None" << "Tray" << false;
        // A window manager after the first activation (a login race), bounded.
        QTest::newRow("late window manager") << "toTray nowm t=0 > Minimise | tick nowm t=500 > Wait | tick t=1000 > Minimise" << "Tray" << false;
        QTest::newRow("late window manager with its tray") << "toTray nowm t=0 > Minimise | tick nowm t=500 > Wait | tick usable t=1000 > Hide" << "Tray" << false;
        QTest::newRow("no window manager ever") << "toTray nowm t=0 > Minimise | tick nowm t=59999 > Wait | tick nowm t=60000 > None" << "Tray" << false;
        QTest::newRow("still waiting") << "toTray nowm t=0 > Minimise | tick nowm t=30000 > Wait" << "Tray" << true;
        QTest::newRow("our own minimise untaken is no restore") << "toTray nowm t=0 > Minimise | state nowm normal > None | tick t=500 > Minimise" << "Tray" << false;
        QTest::newRow("restored while waiting") << "toTray nowm t=0 > Minimise | restore nowm > Show | tick t=500 > None" << "Screen" << false;
        // The window manager let the window go after taking our map before our hide.
        QTest::newRow("withdrawn while minimised without a tray") << "toTray settling > Minimise | state settling min > None | withdrawn hidden > Minimise | state min > None" << "Tray" << false;
        QTest::newRow("withdrawn after a hide, the tray gone") << "toTray usable > Hide | tray hidden > Minimise | withdrawn hidden > Minimise" << "Tray" << false;
        QTest::newRow("withdrawn while on screen") << "state normal > None | withdrawn hidden > Show | exposed | state normal > None" << "Screen" << false;
        QTest::newRow("withdrawn where an icon shows") << "state usable min > Settle | settled usable min > Hide | withdrawn usable hidden > Hide" << "Tray" << false;
        // The leave of the map before our hide to the tray, told only after the
        // restore's map: the restore stands; a map that never comes on screen is
        // made anew by the unanswered show.
        QTest::newRow("a late leave at the restore") << "toTray usable > Hide | restore usable hidden > Show | withdrawn usable normal awaited > None | exposed | state usable normal > None" << "Screen" << false;
        QTest::newRow("a late leave, the restore never on screen") << "toTray usable > Hide | restore usable hidden > Show | withdrawn usable normal awaited > None | unanswered usable normal > Remap" << "Screen" << false;
        // A window manager that was starting (or going) when our map came took no
        // notice of it: the window is neither on screen nor minimised.
        QTest::newRow("a map nobody took is made anew") << "toTray usable > Hide | restore usable hidden > Show | unanswered usable normal > Remap | exposed | state usable normal > None | state usable min > Settle | settled usable min > Hide" << "Tray" << false;
        QTest::newRow("a window manager that never maps it: three times") << "restore usable hidden > Show | unanswered usable normal > Remap | unanswered usable normal > Remap | unanswered usable normal > Remap | unanswered usable normal > None" << "Screen" << false;
        QTest::newRow("on screen at last: the count starts again") << "restore usable hidden > Show | unanswered usable normal > Remap | unanswered usable normal > Remap | unanswered usable normal > Remap | exposed | restore usable hidden > Show | unanswered usable normal > Remap" << "Screen" << false;
        QTest::newRow("unanswered after the user sent it to the tray") << "restore usable hidden > Show | state usable min > Show | state usable min > Show | state usable min > Show | state usable min > None | tray usable min > None | toTray usable > Hide | unanswered usable hidden > None" << "Tray" << false;
        QTest::newRow("unanswered while minimised: the window manager answered") << "restore hidden > Show | unanswered min > None" << "Screen" << false;
        QTest::newRow("a restore ends the wait for good") << "toTray nowm t=0 > Minimise | restore nowm > Show | state nowm normal > None" << "Screen" << false;
    }
    // clang-format on
    void windowPresence() {
        QFETCH(QString, steps);
        QFETCH(QString, wish);
        QFETCH(bool, waiting);
        WindowPresence presence(60000);
        for (const QString& step : steps.split('|')) {
            const QStringList sides = step.split('>');
            QStringList words = sides.value(0).split(' ', Qt::SkipEmptyParts);
            const QString event = words.takeFirst();
            WindowPresence::Facts facts;
            qint64 now = 0;
            for (const QString& w : words) {
                if (w == "usable")
                    facts.trayUsable = true;
                else if (w == "settling")
                    facts.traySettling = true;
                else if (w == "nowm")
                    facts.windowManager = false;
                else if (w == "hidden")
                    facts.shown = Shown::Hidden;
                else if (w == "min")
                    facts.shown = Shown::Minimised;
                else if (w == "normal")
                    facts.shown = Shown::Normal;
                else if (w == "elsewhere")
                    facts.elsewhere = true;
                else if (w == "awaited")
                    facts.mapAwaited = true;
                else if (w.startsWith("t="))
                    now = w.mid(2).toLongLong();
                else
                    qFatal("no fact named %s", qPrintable(w));
            }
            Action action = Action::None;
            if (event == "toTray")
                action = presence.toTray(facts, now);
            else if (event == "restore")
                action = presence.restoreAsked(facts);
            else if (event == "tray")
                action = presence.trayChanged(facts);
            else if (event == "state")
                action = presence.stateReported(facts);
            else if (event == "settled")
                action = presence.settled(facts);
            else if (event == "states")
                action = presence.statesWritten(facts);
            else if (event == "tick")
                action = presence.tick(facts, now);
            else if (event == "exposed")
                presence.exposedNormally();
            else if (event == "withdrawn")
                action = presence.withdrawn(facts);
            else if (event == "unanswered")
                action = presence.showUnanswered(facts);
            else
                qFatal("no event named %s", qPrintable(event));
            if (sides.size() > 1)
                QVERIFY2(actionName(action) == sides.value(1).trimmed(),
                         qPrintable(step + " gave " + actionName(action)));
        }
        QCOMPARE(presence.wish() == WindowPresence::Wish::Tray ? "Tray" : "Screen", wish);
        QCOMPARE(presence.waiting(), waiting);
    }

    // clang-format off
    void trayClicks_data() {
        using K = TrayClicks::Kind;
        QTest::addColumn<QList<K>>("kinds");
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<int>("restores");
        QTest::newRow("xembed left double") << QList<K>{K::Trigger, K::DoubleClick} << QList<int>{0, 100} << 1;
        QTest::newRow("sni double") << QList<K>{K::Trigger, K::Trigger} << QList<int>{0, 100} << 1;
        QTest::newRow("two slow singles") << QList<K>{K::Trigger, K::Trigger} << QList<int>{0, 900} << 0;
        QTest::newRow("single") << QList<K>{K::Trigger} << QList<int>{0} << 0;
        QTest::newRow("triple counts once") << QList<K>{K::Trigger, K::Trigger, K::Trigger} << QList<int>{0, 100, 200} << 1;
        QTest::newRow("xembed double, no pair twice") << QList<K>{K::Trigger, K::DoubleClick, K::Trigger} << QList<int>{0, 100, 200} << 1;
        QTest::newRow("left then right") << QList<K>{K::Trigger, K::Context} << QList<int>{0, 100} << 0;
        QTest::newRow("right double") << QList<K>{K::Context, K::Context} << QList<int>{0, 100} << 1;
        QTest::newRow("host's activate") << QList<K>{K::Activate} << QList<int>{0} << 1;
        QTest::newRow("host's double click as two activates") << QList<K>{K::Activate, K::Activate} << QList<int>{0, 100} << 1;
        QTest::newRow("three quick activates") << QList<K>{K::Activate, K::Activate, K::Activate} << QList<int>{0, 300, 600} << 1;
        QTest::newRow("two slow activates") << QList<K>{K::Activate, K::Activate} << QList<int>{0, 900} << 2;
        QTest::newRow("activate leaves no click pending") << QList<K>{K::Trigger, K::Activate, K::Trigger} << QList<int>{0, 100, 200} << 1;
    }
    // clang-format on
    void trayClicks() {
        QFETCH(QList<TrayClicks::Kind>, kinds);
        QFETCH(QList<int>, times);
        QFETCH(int, restores);
        TrayClicks clicks(500);
        int n = 0;
        for (qsizetype i = 0; i < kinds.size(); ++i)
            n += clicks.activated(kinds[i], 10000 + times[i]) ? 1 : 0;
        QCOMPARE(n, restores);
    }
};

QTEST_APPLESS_MAIN(PresenceTest)
#include "tst_presence.moc"
