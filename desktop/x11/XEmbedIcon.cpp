#include "desktop/x11/XEmbedIcon.h"

#include "desktop/x11/X11.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

// The largest slot a tray gives an icon, in the display's pixels: twice the largest
// picture, for a tray at twice the scale.
constexpr uint16_t kLargestSlot = 512;

// Adds `events` to what this connection hears of `window`, keeping what Qt asked
// for. False where the window has gone.
bool hear(xcb_connection_t* c, xcb_window_t window, uint32_t events) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error);
    std::free(error);
    if (!attributes)
        return false;
    const uint32_t mask = attributes->your_event_mask | events;
    const bool already = mask == attributes->your_event_mask;
    std::free(attributes);
    if (already)
        return true;
    xcb_generic_error_t* refused = xcb_request_check(
        c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask));
    std::free(refused);
    return !refused;
}

// The tray's visual has an alpha channel: the icon may be drawn on a clear ground.
bool trayHasAlpha(xcb_connection_t* c, xcb_window_t tray) {
    const xcb_atom_t property = X11::atom(c, "_NET_SYSTEM_TRAY_VISUAL");
    // A tray that has just gone answers with an error, which is ours to drop, not
    // Qt's to print.
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, tray, property, XCB_ATOM_VISUALID, 0, 1), &error);
    std::free(error);
    xcb_visualid_t visual = 0;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        std::memcpy(&visual, xcb_get_property_value(reply), 4);
    std::free(reply);
    if (!visual)
        return false;
    for (auto s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return d.data->depth == 32;
    return false;
}

// Bits a pixel of `depth` takes in an image of the server's, or 0 if it has none.
int bitsPerPixel(xcb_connection_t* c, uint8_t depth) {
    for (auto f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth)
            return f.data->bits_per_pixel;
    return 0;
}

// The largest square that a slot of w by h holds, in its middle.
QRect centredSquare(int w, int h) {
    const int side = std::min(w, h);
    return QRect((w - side) / 2, (h - side) / 2, side, side);
}

// The icon's own window. A tray with an alpha visual shows through its clear
// pixels. In any other tray the X server fills the window with the tray's own
// ground (its background is its parent's), the window reads that back and draws
// the picture over it itself, at the size that the tray gave and at the screen's
// scale, from the picture nearest above that size: no square of another colour
// around the picture, whatever the tray's ground.
class IconWidget : public QWidget {
public:
    IconWidget(XEmbedIcon* owner, const QIcon& icon, bool clearGround)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint),
          m_owner(owner), m_icon(icon), m_onGround(!clearGround) {
        setAttribute(Qt::WA_AlwaysShowToolTips);
        setAttribute(Qt::WA_QuitOnClose, false);
        if (clearGround)
            setAttribute(Qt::WA_TranslucentBackground);
        else
            setAttribute(Qt::WA_PaintOnScreen);
        // The size most trays give, and the least that a tray sizing its icons by
        // their own request (the window's minimum size) leaves them.
        resize(22, 22);
        setMinimumSize(22, 22);
        setMaximumSize(kLargestSlot, kLargestSlot);
    }
    ~IconWidget() override {
        if (m_gc)
            if (xcb_connection_t* c = X11::connection())
                xcb_free_gc(c, m_gc);
    }
    // Qt paints nothing of its own where the window draws on the tray's ground.
    QPaintEngine* paintEngine() const override {
        return m_onGround ? nullptr : QWidget::paintEngine();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_onGround) {
            if (drawOnGround())
                return;
            // No ground to be had (another depth, another byte order): Qt paints,
            // on the palette's window colour.
            m_onGround = false;
            setAttribute(Qt::WA_PaintOnScreen, false);
            update();
            return;
        }
        QPainter painter(this);
        m_icon.paint(&painter, centredSquare(width(), height()));
    }
    void mousePressEvent(QMouseEvent* e) override { emit m_owner->pressed(int(e->button())); }
    void mouseDoubleClickEvent(QMouseEvent*) override { emit m_owner->doubleClicked(); }

private:
    bool drawOnGround() {
        xcb_connection_t* c = X11::connection();
        const xcb_window_t window = xcb_window_t(winId());
        if (!c || !window)
            return false;
        const bool serverIsLsb = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        if (serverIsLsb != (QSysInfo::ByteOrder == QSysInfo::LittleEndian))
            return false;
        const qreal scale = devicePixelRatioF();
        const int w = qRound(width() * scale), h = qRound(height() * scale);
        if (w <= 0 || h <= 0)
            return false;
        if (!m_gc) {
            const uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
            // Refused where the tray's depth is not ours: then no ground can be had.
            xcb_generic_error_t* refused =
                xcb_request_check(c, xcb_change_window_attributes_checked(
                                         c, window, XCB_CW_BACK_PIXMAP, &parentRelative));
            std::free(refused);
            if (refused)
                return false;
            m_gc = xcb_generate_id(c);
            xcb_create_gc(c, m_gc, window, 0, nullptr);
        }
        xcb_clear_area(c, 0, window, 0, 0, uint16_t(w), uint16_t(h));
        xcb_generic_error_t* error = nullptr;
        xcb_get_image_reply_t* ground =
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                              uint16_t(w), uint16_t(h), ~0u),
                                &error);
        std::free(error);
        if (!ground)
            return false;
        const int length = xcb_get_image_data_length(ground);
        if (bitsPerPixel(c, ground->depth) != 32 || length < w * h * 4) {
            std::free(ground);
            return false;
        }
        // 32 bits a pixel in our byte order: Qt's RGB32.
        QImage image(xcb_get_image_data(ground), w, h, w * 4, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            const QRect square = centredSquare(w, h);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(square, m_icon.pixmap(square.size(), 1.0));
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, m_gc, uint16_t(w), uint16_t(h), 0, 0, 0,
                      ground->depth, uint32_t(length), image.constBits());
        xcb_flush(c);
        std::free(ground);
        return true;
    }

    XEmbedIcon* m_owner;
    QIcon m_icon;
    bool m_onGround;
    xcb_gcontext_t m_gc = 0;
};

} // namespace

// What the X server tells of the trays, which Qt reports not: a tray takes the icon
// in by reparenting its window and lets it go the same way (back to the root when
// it ends); a new tray announces itself with MANAGER on the root; a tray that ends
// destroys its window. Only the server's own events count: one that a client sent
// (send_event set) could say anything, but MANAGER, always sent, only makes the
// icon ask the server who owns the selection now.
class ReparentFilter : public QAbstractNativeEventFilter {
public:
    explicit ReparentFilter(XEmbedIcon* icon) : m_icon(icon) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const bool sent = event->response_type & 0x80;
        switch (event->response_type & 0x7f) {
        case XCB_REPARENT_NOTIFY:
            if (!sent) {
                auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
                // At once, before the events behind it: a tray maps the icon right
                // after taking it in (or tells Qt to), and Qt must have shown it by then.
                m_icon->reparented(r->window, r->parent);
            }
            break;
        case XCB_CONFIGURE_NOTIFY: {
            // Any client may configure the icon's window, to any size: Qt would paint
            // a picture, and keep a buffer, of the whole of it. Qt hears of no more
            // than a tray's slot can be; the picture is drawn at that size at most.
            auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (m_icon->m_widget && c->window == xcb_window_t(m_icon->m_widget->winId())) {
                c->width = std::min<uint16_t>(c->width, kLargestSlot);
                c->height = std::min<uint16_t>(c->height, kLargestSlot);
            }
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (!sent &&
                reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == m_icon->m_tray)
                m_icon->lookLater();
            break;
        case XCB_CLIENT_MESSAGE: {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (m->type == m_icon->m_manager && m->format == 32 &&
                m->data.data32[1] == m_icon->m_selection)
                m_icon->lookLater();
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    XEmbedIcon* m_icon;
};

XEmbedIcon::XEmbedIcon(const QIcon& icon, const QString& toolTip, QObject* parent)
    : QObject(parent), m_icon(icon), m_toolTip(toolTip) {}

XEmbedIcon::~XEmbedIcon() { undock(); }

void XEmbedIcon::setUp(bool up) {
    if (up == m_up)
        return;
    m_up = up;
    if (!up) {
        undock();
        return;
    }
    xcb_connection_t* c = X11::connection();
    if (!c)
        return;
    if (!m_filter) {
        m_selection = X11::atom(c, "_NET_SYSTEM_TRAY_S" + QByteArray::number(X11::screenNumber()));
        m_manager = X11::atom(c, "MANAGER");
        // A tray that starts sends MANAGER to the root, to those who hear its
        // structure; heard before the first look, so that no tray slips between.
        hear(c, X11::rootOf(c, X11::screenNumber()), XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        m_filter = std::make_unique<ReparentFilter>(this);
        qApp->installNativeEventFilter(m_filter.get());
    }
    look();
}

void XEmbedIcon::lookLater() {
    // Any client may send MANAGER as often as it likes: however many come, one look
    // waits, and it asks the server once.
    if (m_lookPending)
        return;
    m_lookPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_lookPending = false;
            look();
            // A flood of them has passed through the toolkit's own queue of the server's
            // events, which a starved program lets fill: what it held goes back to the
            // system once they are handled, so that a flood leaves nothing behind.
            ::malloc_trim(0);
        },
        Qt::QueuedConnection);
}

void XEmbedIcon::look() {
    xcb_connection_t* c = X11::connection();
    if (!c || !m_up)
        return;
    const xcb_atom_t selection = xcb_atom_t(m_selection);
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const unsigned long owner = reply ? reply->owner : 0;
    std::free(reply);
    if (owner == m_tray)
        return;
    // A tray came, went or restarted: a new window for the new tray, as a tray that
    // ended has taken the old one with it or dropped it on the root.
    undock();
    // Its end is heard from its window's destruction; one gone already is no tray.
    if (owner && hear(c, xcb_window_t(owner), XCB_EVENT_MASK_STRUCTURE_NOTIFY))
        dock(owner);
}

void XEmbedIcon::dock(unsigned long tray) {
    xcb_connection_t* c = X11::connection();
    m_tray = tray;
    auto* widget = new IconWidget(this, m_icon, trayHasAlpha(c, xcb_window_t(tray)));
    widget->setToolTip(m_toolTip);
    widget->setWindowTitle(QGuiApplication::applicationName());
    m_widget = widget;
    const xcb_window_t window = xcb_window_t(widget->winId());
    // Version 0, mapped: the tray maps the icon once it has taken it in (and Qt has
    // shown it by then, on the reparent).
    const uint32_t info[2] = {0, 1};
    const xcb_atom_t infoAtom = X11::atom(c, "_XEMBED_INFO");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, infoAtom, infoAtom, 32, 2, info);
    xcb_client_message_event_t request;
    std::memset(&request, 0, sizeof request);
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = xcb_window_t(tray);
    request.type = X11::atom(c, "_NET_SYSTEM_TRAY_OPCODE");
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = 0; // SYSTEM_TRAY_REQUEST_DOCK
    request.data.data32[2] = window;
    // Checked, so that a tray gone meanwhile is an error of ours, dropped here: its
    // window's destruction makes the icon look again.
    std::free(xcb_request_check(
        c, xcb_send_event_checked(c, 0, xcb_window_t(tray), XCB_EVENT_MASK_NO_EVENT,
                                  reinterpret_cast<const char*>(&request))));
}

void XEmbedIcon::undock() {
    m_tray = 0;
    if (m_widget) {
        QWidget* widget = m_widget;
        m_widget = nullptr;
        widget->hide();
        delete widget;
    }
    setEmbedded(false);
}

void XEmbedIcon::reparented(unsigned long window, unsigned long parent) {
    if (!m_widget || window != m_widget->winId())
        return;
    xcb_connection_t* c = X11::connection();
    if (!c)
        return;
    bool inside = parent != 0;
    for (auto s = xcb_setup_roots_iterator(xcb_get_setup(c)); inside && s.rem; xcb_screen_next(&s))
        inside = parent != s.data->root;
    if (inside) {
        // Inside the tray: shown, so that Qt paints it; never mapped on the root.
        m_widget->show();
        QMetaObject::invokeMethod(
            this, [this] { setEmbedded(m_widget && m_widget->isVisible()); }, Qt::QueuedConnection);
    } else {
        // Dropped on the root by a tray that ended: out of sight, and docked anew
        // when a tray owns the selection again.
        m_widget->hide();
        m_tray = 0;
        QMetaObject::invokeMethod(
            this,
            [this] {
                setEmbedded(false);
                look();
            },
            Qt::QueuedConnection);
    }
}

void XEmbedIcon::setEmbedded(bool embedded) {
    if (embedded == m_embedded)
        return;
    m_embedded = embedded;
    emit embeddedChanged(embedded);
}
