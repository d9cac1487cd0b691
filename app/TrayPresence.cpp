#include "TrayPresence.h"

#include "StatusNotifierItem.h"
#include "VelnorApplication.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QStyleHints>
#include <QWidget>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kBus = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

QDBusMessage busCall(const QString& method) {
    return QDBusMessage::createMethodCall(kBus, kBusPath, kBus, method);
}

// No answer in time, as opposed to an answer that says no.
bool unanswered(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
           name == QLatin1String("org.freedesktop.DBus.Error.TimedOut") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

// Qt's XEmbed icon is shown in a tray: a tray has taken its window in. Qt shows the
// widget as soon as a tray's selection has an owner, before any tray embeds it, and
// a tray that hangs never does.
bool xembedIconDocked() {
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0 &&
            X11Desktop::embedded(w->winId()))
            return true;
    return false;
}

} // namespace

TrayPresence::TrayPresence(const QIcon& icon, const QString& toolTip, QObject* parent, int answerMs)
    : QObject(parent), m_icon(icon), m_toolTip(toolTip), m_answerMs(answerMs),
      m_bus(QDBusConnection::sessionBus()),
      m_clicks(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
    if (auto* app = qobject_cast<VelnorApplication*>(qApp)) {
        // The XEmbed icon reports a double click of the left button only; the right
        // and middle buttons' second press reaches the application as a raw event.
        connect(app, &VelnorApplication::trayDoubleClicked, this,
                [this] { clicked(TrayClicks::Kind::DoubleClick); });
        connect(app, &VelnorApplication::xembedIconChanged, this, &TrayPresence::xembedTrayChanged);
    }
    if (!m_bus.isConnected()) {
        m_busState = Bus::None;
        update();
        return;
    }
    m_notifierItem = new StatusNotifierItem(icon, toolTip, this);
    connect(m_notifierItem, &StatusNotifierItem::activated, this,
            [this] { clicked(TrayClicks::Kind::Trigger); });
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
                  this, SLOT(hostRegistered()));
    m_bus.connect(QString(), kWatcherPath, kWatcher,
                  QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(hostUnregistered()));
    askForWatcher(m_answerMs);
}

TrayPresence::~TrayPresence() {
    // Local only: the bus releases the item's name when the connection closes, so the
    // program's end never waits for a bus that has stopped answering.
    if (m_notifierItem)
        m_bus.unregisterObject(kItemPath);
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
    QDBusMessage call = busCall(QStringLiteral("NameHasOwner"));
    call << kWatcher;
    ask(call, timeoutMs, [this](const QDBusMessage& reply) {
        if (unanswered(reply)) {
            // Qt's own tray check would hang on this bus too: no icon of Qt's yet.
            // Asked once more without a bound, for a bus that is only slow.
            m_busState = Bus::Silent;
            update();
            if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
                askForWatcher(-1);
            return;
        }
        m_busState = Bus::Answered;
        m_watcherPresent =
            reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
        if (m_watcherPresent)
            askForHost(m_answerMs);
        else
            update();
    });
}

void TrayPresence::askForHost(int timeoutMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    call << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    // Only the bounded question keeps the choice open; the one that waits on for a
    // watcher that was late must not hold everything else.
    const bool bounded = timeoutMs >= 0;
    if (bounded)
        m_hostPending = true;
    ask(call, timeoutMs, [this, bounded](const QDBusMessage& reply) {
        if (bounded)
            m_hostPending = false;
        if (unanswered(reply)) {
            // A watcher that does not answer counts as absent; Qt's check would hang on it.
            m_watcherSilent = true;
            withdrawItem();
            update();
            // Late is not gone: its answer, when it comes, still counts.
            if (bounded &&
                reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
                askForHost(-1);
            return;
        }
        m_watcherSilent = false;
        // A watcher without the property still answers: its reply to the item decides.
        m_hostShown = reply.type() != QDBusMessage::ReplyMessage ||
                      reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
        if (!m_hostShown) {
            withdrawItem();
            update();
        } else if (m_item == Item::Off && !m_refused) {
            offerItem();
        } else {
            update();
        }
    });
}

void TrayPresence::offerItem() {
    m_item = Item::Asking;
    // Qt's icon goes first: at no moment are both shown.
    update();
    m_itemName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(++m_offers);
    QDBusMessage request = busCall(QStringLiteral("RequestName"));
    request << m_itemName << uint(4); // DBUS_NAME_FLAG_DO_NOT_QUEUE
    ask(request, m_answerMs, [this](const QDBusMessage& reply) {
        const uint result = reply.arguments().value(0).toUInt();
        if (reply.type() != QDBusMessage::ReplyMessage || (result != 1 && result != 4)) {
            m_item = Item::Off;
            m_itemName.clear();
            update();
            return;
        }
        QDBusMessage offer = QDBusMessage::createMethodCall(
            kWatcher, kWatcherPath, kWatcher, QStringLiteral("RegisterStatusNotifierItem"));
        offer << m_itemName;
        ask(offer, m_answerMs, [this](const QDBusMessage& answer) {
            if (answer.type() == QDBusMessage::ReplyMessage) {
                m_item = Item::Shown;
            } else {
                // Refused, or no answer in time: then it counts as absent, and the
                // item leaves the bus, so that a late answer cannot show a second icon.
                const bool late = unanswered(answer);
                (late ? m_watcherSilent : m_refused) = true;
                withdrawItem();
                // A late watcher may still answer the host question; then the item
                // is offered anew.
                if (late)
                    askForHost(-1);
            }
            update();
        });
    });
}

void TrayPresence::withdrawItem() {
    if (!m_itemName.isEmpty()) {
        // Sent, not waited for; a watcher drops an item whose name has gone.
        QDBusMessage release = busCall(QStringLiteral("ReleaseName"));
        release << m_itemName;
        m_bus.send(release);
        m_itemName.clear();
    }
    m_item = Item::Off;
}

void TrayPresence::watcherOwnerChanged(const QString& newOwner) {
    // Whatever was asked of the old watcher is answered by nobody now.
    ++m_generation;
    withdrawItem();
    m_busState = Bus::Answered;
    m_watcherPresent = !newOwner.isEmpty();
    m_watcherSilent = false;
    m_refused = false;
    m_hostShown = false;
    m_hostPending = false;
    if (m_watcherPresent)
        askForHost(m_answerMs);
    update();
}

// The watcher's signals are news, also from a watcher that was silent before.
void TrayPresence::hostRegistered() {
    if (m_watcherPresent && !m_hostPending)
        askForHost(m_answerMs);
}

void TrayPresence::hostUnregistered() {
    if (m_watcherPresent && !m_hostPending)
        askForHost(m_answerMs);
}

void TrayPresence::xembedTrayChanged() { update(); }

bool TrayPresence::qtIconMayBeMade() const {
    // Qt's icon serves XEmbed trays, which only X11 has.
    if (!m_qtIconReleased || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    // Qt asks the bus, waiting, whether a watcher with a host is there, and settles on
    // the bus for good if one is: only when the bus has said that none is, or when
    // there is no bus, is its answer both quick and XEmbed.
    if (m_busState == Bus::None)
        return true;
    return m_busState == Bus::Answered && !m_watcherSilent && !m_hostPending &&
           (!m_watcherPresent || !m_hostShown);
}

void TrayPresence::update() {
    const bool wantQtIcon = m_item == Item::Off;
    if (wantQtIcon && !m_qtIcon && qtIconMayBeMade()) {
        m_qtIcon = new QSystemTrayIcon(m_icon, this);
        m_qtIcon->setToolTip(m_toolTip);
        connect(m_qtIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    switch (reason) {
                    case QSystemTrayIcon::Trigger:
                        clicked(TrayClicks::Kind::Trigger);
                        break;
                    case QSystemTrayIcon::DoubleClick:
                        clicked(TrayClicks::Kind::DoubleClick);
                        break;
                    case QSystemTrayIcon::Context:
                        clicked(TrayClicks::Kind::Context);
                        break;
                    case QSystemTrayIcon::MiddleClick:
                        clicked(TrayClicks::Kind::Middle);
                        break;
                    default:
                        clicked(TrayClicks::Kind::Other);
                        break;
                    }
                });
    }
    if (m_qtIcon && m_qtIcon->isVisible() != wantQtIcon)
        m_qtIcon->setVisible(wantQtIcon);
    const bool nowUsable = usable();
    const bool nowSettling = settling();
    if (nowUsable != m_lastUsable || nowSettling != m_lastSettling) {
        m_lastUsable = nowUsable;
        m_lastSettling = nowSettling;
        emit changed();
    }
}

bool TrayPresence::usable() const {
    if (m_item == Item::Shown)
        return true;
    return m_qtIcon && m_qtIcon->isVisible() && xembedIconDocked();
}

bool TrayPresence::settling() const {
    return m_busState == Bus::Unknown || m_item == Item::Asking || m_hostPending ||
           (!m_qtIconReleased && m_item == Item::Off);
}

void TrayPresence::releaseQtIcon() {
    if (m_qtIconReleased)
        return;
    m_qtIconReleased = true;
    update();
}

void TrayPresence::withdraw() {
    if (m_qtIcon)
        m_qtIcon->hide();
    withdrawItem();
}

void TrayPresence::clicked(TrayClicks::Kind kind) {
    if (m_clicks.activated(kind, QDeadlineTimer::current().deadline()))
        emit restoreRequested();
}
