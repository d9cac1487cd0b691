#include "desktop/x11/X11Desktop.h"

#include "desktop/x11/X11.h"
#include "ground/Numbers.h"

#include <QAbstractNativeEventFilter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace X11Desktop {

using X11::connection;

bool windowManagerRunning() {
    xcb_connection_t* c = connection();
    if (!c)
        return true;
    // Only if it exists: a window manager that announces itself has made it.
    const xcb_atom_t check = X11::atom(c, "_NET_SUPPORTING_WM_CHECK", true);
    if (check == XCB_ATOM_NONE)
        return false;
    bool running = false;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem && !running;
         xcb_screen_next(&it)) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, it.data->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        running = reply && xcb_get_property_value_length(reply) >= 4;
        std::free(reply);
    }
    return running;
}

} // namespace X11Desktop

namespace X11Desktop {

void mapNormallyNext(unsigned long window) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    // flags, input, initial_state, icon pixmap, icon window, icon x, y, mask, group
    constexpr uint32_t kStateHint = 1u << 1, kNormalState = 1;
    uint32_t hints[9] = {};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
    if (reply && reply->format == 32) {
        const int n = std::min(xcb_get_property_value_length(reply) / 4, 9);
        std::memcpy(hints, xcb_get_property_value(reply), size_t(n) * 4);
    }
    std::free(reply);
    hints[0] |= kStateHint;
    hints[2] = kNormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        9, hints);
    xcb_flush(c);
}

} // namespace X11Desktop

namespace {

// A cardinal property of `window`, or `otherwise`.
uint32_t cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                  uint32_t otherwise) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    uint32_t value = otherwise;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        std::memcpy(&value, xcb_get_property_value(reply), 4);
    std::free(reply);
    return value;
}

// The list `property` of `window` (of atoms, or of windows) holds `wanted`.
bool holds(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, uint32_t wanted,
           xcb_atom_t type = XCB_ATOM_ATOM) {
    // A list of a desktop's windows or of a window manager's atoms: far fewer.
    constexpr uint32_t kLongs = 65536;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, kLongs), nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        const int n = xcb_get_property_value_length(reply) / 4;
        found = std::find(values, values + n, wanted) != values + n;
    }
    std::free(reply);
    return found;
}

// `window` has the property at all.
bool has(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
    const bool there = reply && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return there;
}

// Where the user is (the root's current workspace) and where the window manager has
// placed `window` (its _NET_WM_DESKTOP, read as `desktop`).
struct Workspaces {
    static constexpr uint32_t kEvery = 0xFFFFFFFF, kUnknown = 0xFFFFFFFE;
    uint32_t here = kUnknown;
    uint32_t there = kUnknown;
    // On another workspace than the user's, as both say.
    bool apart() const {
        return here != kUnknown && there != kUnknown && there != kEvery && there != here;
    }
};

Workspaces workspacesOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window,
                        xcb_atom_t desktop) {
    Workspaces at;
    const xcb_atom_t current = X11::atom(c, "_NET_CURRENT_DESKTOP", true);
    if (current)
        at.here = cardinal(c, root, current, Workspaces::kUnknown);
    if (desktop)
        at.there = cardinal(c, window, desktop, Workspaces::kUnknown);
    return at;
}

// A message about `window` to the window manager, as the root's listeners hear it.
void tellRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
              const uint32_t (&data)[3]) {
    xcb_client_message_event_t m;
    std::memset(&m, 0, sizeof m);
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = type;
    std::copy(std::begin(data), std::end(data), m.data.data32);
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
}

// The launcher's time in its token ("..._TIME1234"), or 0 where it gives none.
uint32_t timeOf(const QByteArray& startupId) {
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0)
        return 0;
    return uint32_t(Numbers::decimal(startupId.mid(at + 5), false, 0, UINT32_MAX).value_or(0));
}

// The startup notification's end, which stops the launcher's busy feedback: the
// message in pieces of 20 bytes, its NUL included, from one of our windows.
void endStartup(xcb_connection_t* c, xcb_window_t root, xcb_window_t window,
                const QByteArray& startupId) {
    QByteArray quoted;
    for (const char ch : startupId) {
        if (ch == '"' || ch == '\\')
            quoted += '\\';
        quoted += ch;
    }
    QByteArray message = "remove: ID=\"" + quoted + "\"";
    message.append('\0');
    const xcb_atom_t begin = X11::atom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = X11::atom(c, "_NET_STARTUP_INFO");
    for (qsizetype at = 0; at < message.size(); at += 20) {
        xcb_client_message_event_t m;
        std::memset(&m, 0, sizeof m);
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 8;
        m.window = window;
        m.type = at == 0 ? begin : more;
        std::memcpy(m.data.data8, message.constData() + at,
                    size_t(std::min<qsizetype>(20, message.size() - at)));
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&m));
    }
}

} // namespace

namespace X11Desktop {

bool minimised(unsigned long window) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return true;
    const xcb_window_t w = xcb_window_t(window);
    // Only if it exists: no window manager has named it otherwise.
    const xcb_atom_t hidden = X11::atom(c, "_NET_WM_STATE_HIDDEN", true);
    if (hidden == XCB_ATOM_NONE)
        return true;
    const xcb_window_t root = X11::rootOf(c, X11::screenNumber());
    if (!holds(c, root, X11::atom(c, "_NET_SUPPORTED"), hidden))
        return true;
    // Where the window manager has the name, only the name is a minimise: an Iconic
    // state without it is a window kept out of sight for another reason (another
    // workspace, whose number on the root a busy KWin writes only after the state),
    // or another client's word. A window manager that writes the name a moment
    // after the state is heard as it writes it (withdrawalWatch's statesChanged).
    return holds(c, w, X11::atom(c, "_NET_WM_STATE"), hidden);
}

void bringToUser(unsigned long window, const QByteArray& startupId) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const xcb_window_t w = xcb_window_t(window);
    const xcb_window_t root = X11::rootOf(c, X11::screenNumber());
    constexpr uint32_t kApplication = 1;
    // To the workspace the user looks at: a window left on another one is out of
    // sight however it is raised. Only a window that the window manager has placed
    // somewhere: one it has yet to take in goes to the workspace it has then, and the
    // root's word now may be a workspace that two quick switches pass through.
    const xcb_atom_t desktop = X11::atom(c, "_NET_WM_DESKTOP");
    const Workspaces at = workspacesOf(c, root, w, desktop);
    if (at.apart())
        tellRoot(c, root, w, desktop, {at.here, kApplication, 0});
    const uint32_t time = timeOf(startupId);
    if (!startupId.isEmpty()) {
        const xcb_atom_t id = X11::atom(c, "_NET_STARTUP_ID");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, id, X11::atom(c, "UTF8_STRING"), 8,
                            uint32_t(startupId.size()), startupId.constData());
    }
    // With the launcher's time the activation is the user's own; without it, Qt's
    // activation has asked already.
    if (time)
        tellRoot(c, root, w, X11::atom(c, "_NET_ACTIVE_WINDOW"), {kApplication, time, 0});
    if (!startupId.isEmpty())
        endStartup(c, root, w, startupId);
    xcb_flush(c);
}

} // namespace X11Desktop

namespace {

class WithdrawalWatch : public QAbstractNativeEventFilter {
public:
    WithdrawalWatch(std::function<unsigned long()> window, std::function<void()> withdrawn,
                    std::function<void()> statesChanged)
        : m_window(std::move(window)), m_withdrawn(std::move(withdrawn)),
          m_statesChanged(std::move(statesChanged)) {
        xcb_connection_t* c = X11::connection();
        if (!c)
            return;
        m_wmState = X11::atom(c, "WM_STATE");
        m_netWmState = X11::atom(c, "_NET_WM_STATE");
        m_clientList = X11::atom(c, "_NET_CLIENT_LIST");
        m_supported = X11::atom(c, "_NET_SUPPORTED");
        m_root = X11::rootOf(c, X11::screenNumber());
        // The root's property changes, besides whatever the toolkit asked of it.
        xcb_get_window_attributes_reply_t* had =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_root), nullptr);
        if (had && !(had->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
            const uint32_t mask = had->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c);
        }
        std::free(had);
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // Only the server's own word: a client may send any event it likes.
        if ((event->response_type & 0x80) || (event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        auto* p = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (p->atom == XCB_ATOM_NONE ||
            (p->atom != m_wmState && p->atom != m_netWmState && p->atom != m_clientList))
            return false;
        const unsigned long window = m_window();
        if (!window)
            return false;
        if (p->window == m_root && p->atom == m_clientList) {
            // The window manager's list changed: it may have let go of a window whose
            // WM_STATE went before.
            lookWhetherLetGo(window);
            return false;
        }
        if (p->window != window)
            return false;
        if (p->atom == m_wmState && p->state == XCB_PROPERTY_DELETE)
            lookWhetherLetGo(window);
        else if (p->atom == m_wmState)
            m_told = false;
        else if (p->atom == m_netWmState && p->state == XCB_PROPERTY_NEW_VALUE)
            m_statesChanged();
        return false;
    }

private:
    // Told once each time the window manager lets the window go: WM_STATE gone, and
    // where the window manager keeps the list of the windows it manages, the window
    // not in it. Any client may delete WM_STATE (and the server says so as it would
    // for the window manager); the list is the window manager's own word, so a
    // window it still lists is still its, whoever took the state away.
    void lookWhetherLetGo(unsigned long window) {
        xcb_connection_t* c = X11::connection();
        if (m_told || !c)
            return;
        const auto w = xcb_window_t(window);
        if (has(c, w, m_wmState))
            return;
        if (holds(c, m_root, m_supported, m_clientList) &&
            holds(c, m_root, m_clientList, w, XCB_ATOM_WINDOW))
            return;
        m_told = true;
        m_withdrawn();
    }

    std::function<unsigned long()> m_window;
    std::function<void()> m_withdrawn;
    std::function<void()> m_statesChanged;
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
    xcb_atom_t m_netWmState = XCB_ATOM_NONE;
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
    xcb_atom_t m_supported = XCB_ATOM_NONE;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    bool m_told = false; // the window's last letting go was told
};

} // namespace

namespace X11Desktop {

std::unique_ptr<QAbstractNativeEventFilter> withdrawalWatch(std::function<unsigned long()> window,
                                                            std::function<void()> withdrawn,
                                                            std::function<void()> statesChanged) {
    return std::make_unique<WithdrawalWatch>(std::move(window), std::move(withdrawn),
                                             std::move(statesChanged));
}

} // namespace X11Desktop

namespace X11Desktop {

QByteArray xsettings() {
    xcb_connection_t* c = connection();
    if (!c)
        return {};
    const xcb_atom_t selection =
        X11::atom(c, "_XSETTINGS_S" + QByteArray::number(X11::screenNumber()), true);
    const xcb_atom_t property = X11::atom(c, "_XSETTINGS_SETTINGS", true);
    if (selection == XCB_ATOM_NONE || property == XCB_ATOM_NONE)
        return {};
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const xcb_window_t manager = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(owner);
    if (manager == XCB_WINDOW_NONE)
        return {};
    // A few kilobytes in practice; a manager's settings beyond 256 KiB are not read.
    constexpr uint32_t kLongs = 65536;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, manager, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kLongs),
        nullptr);
    QByteArray bytes;
    if (reply && reply->format == 8)
        bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return bytes;
}

} // namespace X11Desktop
