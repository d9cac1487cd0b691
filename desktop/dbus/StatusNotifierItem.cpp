/*
 * Presents a tray item to StatusNotifierItem hosts over D-Bus. An adaptor, made in the item's
 * constructor, answers property reads from the item's title and icon, and turns the host's clicks
 * into calls on the item, which emits its own signals. The icon travels as raw pixels in
 * structures of this file's own, so their stream operators have to be registered with QtDBus
 * before a host reads them.
 */
#include "desktop/dbus/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QImage>
#include <QList>
#include <QtEndian>

namespace {

// On the bus this is (iiay): the stream operators below write the fields in this order.
struct IconPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb; // 32-bit ARGB, network byte order, as the protocol asks
};
using IconPixmapList = QList<IconPixmap>;

// On the bus this is (sa(iiay)ss), with the pixmaps nested as an array.
struct ToolTip {
    QString iconName;
    IconPixmapList pixmaps;
    QString title;
    QString text;
};

} // namespace

// These stand outside the unnamed namespace because the macro specialises a Qt template. The list
// type needs no line of its own: Qt declares a QList of a declared type by itself.
Q_DECLARE_METATYPE(IconPixmap)
Q_DECLARE_METATYPE(ToolTip)

namespace {

QDBusArgument& operator<<(QDBusArgument& a, const IconPixmap& p) {
    a.beginStructure();
    a << p.width << p.height << p.argb;
    a.endStructure();
    return a;
}
// Registration with QtDBus needs both directions, reading as well as writing. The order must match
// the writing operator, or the fields are read as the wrong types.
const QDBusArgument& operator>>(const QDBusArgument& a, IconPixmap& p) {
    a.beginStructure();
    a >> p.width >> p.height >> p.argb;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const ToolTip& t) {
    a.beginStructure();
    a << t.iconName << t.pixmaps << t.title << t.text;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ToolTip& t) {
    a.beginStructure();
    a >> t.iconName >> t.pixmaps >> t.title >> t.text;
    a.endStructure();
    return a;
}

// Each entry takes its width and height from the image that came out, not from the size asked for,
// since QIcon may give another size. A 16 by 16 image makes 1024 bytes.
IconPixmapList pixmapsOf(const QIcon& icon) {
    IconPixmapList list;
    for (const int size : {16, 32}) {
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        IconPixmap p{image.width(), image.height(), {}};
        p.argb.resize(qsizetype(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<quint32*>(p.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            // Format_ARGB32 holds a pixel as a number in the host's byte order. Half-transparent
            // red, 0x80FF0000, must leave as the bytes 80 FF 00 00 on any machine.
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        list << p;
    }
    return list;
}

} // namespace

// The org.kde.StatusNotifierItem interface, as hosts read it.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(IconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(ToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString IconThemePath READ none)
    Q_PROPERTY(QString OverlayIconName READ none)
    Q_PROPERTY(IconPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ none)
    Q_PROPERTY(IconPixmapList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ none)
public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item)
        : QDBusAbstractAdaptor(item), m_item(item) {}
    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QCoreApplication::applicationName(); }
    QString title() const { return m_item->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // Empty, which leaves the host the pixels of IconPixmap to draw.
    QString iconName() const { return {}; }
    // The icon never changes; hosts ask for it again on every refresh.
    IconPixmapList iconPixmap() const {
        // pixmapsOf gives an entry for each size even where the icon has no picture, so an empty
        // list can only mean that nothing was converted yet.
        if (m_pixmaps.isEmpty())
            m_pixmaps = pixmapsOf(m_item->icon());
        return m_pixmaps;
    }
    ToolTip toolTip() const { return {{}, {}, m_item->title(), {}}; }
    bool itemIsMenu() const { return false; }
    // D-Bus knows no empty object path, so a valid one has to stand here.
    QDBusObjectPath menu() const { return QDBusObjectPath("/NO_DBUSMENU"); }
    QString none() const { return {}; }
    IconPixmapList noPixmaps() const { return {}; }

public slots:
    void Activate(int, int) { m_item->activate(); }
    void SecondaryActivate(int, int) { m_item->secondaryActivate(); }
    // No menu opens, as with the program's other tray icon.
    void ContextMenu(int, int) {}
    void Scroll(int, const QString&) {}

signals:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem* m_item;
    mutable IconPixmapList m_pixmaps;
};

StatusNotifierItem::StatusNotifierItem(const QIcon& icon, QString title, QObject* parent)
    : QObject(parent), m_icon(icon), m_title(std::move(title)) {
    // The element type and the list are registered separately, as both occur in the adaptor's
    // properties.
    qDBusRegisterMetaType<IconPixmap>();
    qDBusRegisterMetaType<IconPixmapList>();
    qDBusRegisterMetaType<ToolTip>();
    // No pointer is kept: the adaptor is a child of the item, which deletes it, and QtDBus looks
    // for adaptors among an object's children.
    new StatusNotifierItemAdaptor(this);
}

#include "StatusNotifierItem.moc"
