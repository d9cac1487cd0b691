#include "desktop/TrayPresence.h"

#include "desktop/dbus/StatusNotifierItem.h"
#include "desktop/x11/X11.h"
#include "desktop/x11/XEmbedIcon.h"
#include "ground/Clock.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QStyleHints>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kBus = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

using Fact = TrayChoice::Fact;

QDBusMessage busCall(const QString& method) {
    return QDBusMessage::createMethodCall(kBus, kBusPath, kBus, method);
}

bool disconnected(const QDBusMessage& reply) {
    return reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

// No answer in time, as opposed to an answer that says no.
bool unanswered(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
           name == QLatin1String("org.freedesktop.DBus.Error.TimedOut") || disconnected(reply);
}

bool xembedPlatform() { return X11::display() == X11::Display::X11; }

} // namespace

TrayPresence::TrayPresence(const QIcon& icon, const QString& toolTip, QObject* parent, int answerMs)
    : Tray(parent), m_icon(icon), m_toolTip(toolTip), m_answerMs(answerMs),
      m_bus(QDBusConnection::sessionBus()), m_choice(xembedPlatform()),
      m_clicks(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
    if (xembedPlatform()) {
        m_xembed = new XEmbedIcon(icon, toolTip, this);
        connect(m_xembed, &XEmbedIcon::embeddedChanged, this,
                [this](bool embedded) { take(embedded ? Fact::Embedded : Fact::Unembedded); });
        connect(m_xembed, &XEmbedIcon::pressed, this, [this](int button) {
            clicked(button == Qt::LeftButton     ? TrayClicks::Kind::Trigger
                    : button == Qt::RightButton  ? TrayClicks::Kind::Context
                    : button == Qt::MiddleButton ? TrayClicks::Kind::Middle
                                                 : TrayClicks::Kind::Other);
        });
        connect(m_xembed, &XEmbedIcon::doubleClicked, this,
                [this] { clicked(TrayClicks::Kind::DoubleClick); });
    }
    if (!m_bus.isConnected()) {
        take(Fact::NoBus);
        return;
    }
    m_notifierItem = new StatusNotifierItem(icon, toolTip, this);
    connect(m_notifierItem, &StatusNotifierItem::activated, this,
            [this] { clicked(TrayClicks::Kind::Activate); });
    connect(m_notifierItem, &StatusNotifierItem::secondaryActivated, this,
            [this] { clicked(TrayClicks::Kind::Middle); });
    // Local to the connection: nothing goes over the bus until the item is offered.
    m_bus.registerObject(kItemPath, m_notifierItem, QDBusConnection::ExportAdaptors);
    // A watcher that starts, restarts or goes (a panel at login, a panel that
    // crashes) is followed from then on.
    auto* watch =
        new QDBusServiceWatcher(kWatcher, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watch, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                watcherOwnerChanged(owner);
            });
    // Without a sender: naming the watcher would make Qt ask the bus who owns it, and wait.
    m_bus.connect(QString(), kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"),
                  this, SLOT(hostSignal()));
    m_bus.connect(QString(), kWatcherPath, kWatcher,
                  QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(hostSignal()));
    m_bus.connect(QString(), kWatcherPath, kWatcher,
                  QStringLiteral("StatusNotifierItemUnregistered"), this,
                  SLOT(itemUnregistered(QString)));
    askForWatcher(m_answerMs);
}

TrayPresence::~TrayPresence() {
    // Local only: the bus releases the item's name when the connection closes, so the
    // program's end never waits for a bus that has stopped answering.
    if (m_notifierItem)
        m_bus.unregisterObject(kItemPath);
}

void TrayPresence::take(TrayChoice::Fact fact) {
    const TrayChoice::Steps steps = m_choice.take(fact);
    if (steps.withdrawItem)
        releaseItemName();
    switch (steps.ask) {
    case TrayChoice::Ask::None:
        break;
    case TrayChoice::Ask::WatcherAgain:
        askForWatcher(-1);
        break;
    case TrayChoice::Ask::Host:
        askForHost(m_answerMs);
        break;
    case TrayChoice::Ask::HostAgain:
        askForHost(-1);
        break;
    case TrayChoice::Ask::Offer:
        offerItem();
        break;
    }
    if (m_xembed)
        m_xembed->setUp(m_choice.xembedIcon());
    const bool nowUsable = usable();
    const bool nowSettling = settling();
    if (nowUsable != m_lastUsable || nowSettling != m_lastSettling) {
        m_lastUsable = nowUsable;
        m_lastSettling = nowSettling;
        emit changed();
    }
}

void TrayPresence::ask(const QDBusMessage& call, int timeoutMs,
                       const std::function<void(const QDBusMessage&)>& done) {
    const int generation = m_generation;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call, timeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, generation, done](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (generation == m_generation)
                    done(w->reply());
            });
}

void TrayPresence::askForWatcher(int timeoutMs) {
    // Its owner, not only whether it has one: the watcher's signals count only
    // from there.
    QDBusMessage call = busCall(QStringLiteral("GetNameOwner"));
    call << kWatcher;
    ask(call, timeoutMs, [this](const QDBusMessage& reply) {
        if (unanswered(reply)) {
            take(disconnected(reply) ? Fact::BusLost : Fact::BusSilent);
            return;
        }
        // An error here is the bus's NameHasNoOwner.
        m_watcherOwner = reply.type() == QDBusMessage::ReplyMessage
                             ? reply.arguments().value(0).toString()
                             : QString();
        take(m_watcherOwner.isEmpty() ? Fact::WatcherAbsent : Fact::WatcherPresent);
    });
}

void TrayPresence::askForHost(int timeoutMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    call << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    const bool bounded = timeoutMs >= 0;
    ask(call, timeoutMs, [this, bounded](const QDBusMessage& reply) {
        if (unanswered(reply)) {
            // The unbounded question's own end (the bus gave up) asks nothing more:
            // the watcher's signals or a new owner still count.
            take(disconnected(reply) || !bounded ? Fact::HostLost : Fact::HostSilent);
            return;
        }
        // A watcher without the property still answers: its reply to the item decides.
        const bool shown = reply.type() != QDBusMessage::ReplyMessage ||
                           reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
        take(shown ? Fact::HostShown : Fact::HostNotShown);
    });
}

void TrayPresence::offerItem() {
    m_itemName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(++m_offers);
    const QString name = m_itemName;
    QDBusMessage request = busCall(QStringLiteral("RequestName"));
    request << name << uint(4); // DBUS_NAME_FLAG_DO_NOT_QUEUE
    // Each answer counts only for the offer still under way: one withdrawn meanwhile
    // has sent its ReleaseName, which the bus handles after the request.
    ask(request, m_answerMs, [this, name](const QDBusMessage& reply) {
        if (name != m_itemName)
            return;
        const uint result = reply.arguments().value(0).toUInt();
        if (reply.type() != QDBusMessage::ReplyMessage || (result != 1 && result != 4)) {
            m_itemName.clear();
            take(Fact::NameRefused);
            return;
        }
        QDBusMessage offer = QDBusMessage::createMethodCall(
            kWatcher, kWatcherPath, kWatcher, QStringLiteral("RegisterStatusNotifierItem"));
        offer << name;
        ask(offer, m_answerMs, [this, name](const QDBusMessage& answer) {
            if (name != m_itemName)
                return;
            if (answer.type() == QDBusMessage::ReplyMessage)
                take(Fact::ItemAccepted);
            else
                take(unanswered(answer) ? Fact::ItemLate : Fact::ItemRefused);
        });
    });
}

void TrayPresence::releaseItemName() {
    if (m_itemName.isEmpty())
        return;
    // Sent, not waited for; a watcher drops an item whose name has gone.
    QDBusMessage release = busCall(QStringLiteral("ReleaseName"));
    release << m_itemName;
    m_bus.send(release);
    m_itemName.clear();
}

void TrayPresence::watcherOwnerChanged(const QString& newOwner) {
    // Whatever was asked of the old watcher is answered by nobody now.
    ++m_generation;
    m_watcherOwner = newOwner;
    take(newOwner.isEmpty() ? Fact::WatcherAbsent : Fact::WatcherPresent);
}

void TrayPresence::hostSignal() { take(Fact::HostSignal); }

void TrayPresence::itemUnregistered(const QString& service) {
    if (!calledFromDBus() || m_itemName.isEmpty() || message().service() != m_watcherOwner)
        return;
    // Watchers name an item by its bus name, well-known or unique, with or
    // without the object's path.
    const auto names = [&service](const QString& bus) {
        return service == bus || service.startsWith(bus + QLatin1Char('/'));
    };
    if (names(m_itemName) || names(m_bus.baseService()))
        take(Fact::ItemDropped);
}

void TrayPresence::releaseXEmbedIcon() { take(Fact::Released); }

void TrayPresence::withdraw() {
    if (m_xembed)
        m_xembed->setUp(false);
    releaseItemName();
}

void TrayPresence::clicked(TrayClicks::Kind kind) {
    if (m_clicks.activated(kind, Clock::nowMs()))
        emit restoreRequested();
}
