#include "app/ProgramIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <map>

// The resources live in a static library: they must be registered by hand.
static void initResources() { Q_INIT_RESOURCE(velnor); }

namespace {

// The tray's icon, which decodes no picture until a tray asks for one: then the
// one nearest above the size asked (the largest where none is), scaled down to it,
// never an enlarged small one. A tray asks for one or two sizes; the others are
// never read.
class TrayIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::max(size.width(), size.height());
        if (side <= 0)
            return {};
        const auto nearest =
            std::find_if(std::begin(kSizes), std::end(kSizes), [side](int s) { return s >= side; });
        const int source = nearest == std::end(kSizes) ? kSizes[std::size(kSizes) - 1] : *nearest;
        QPixmap& picture = m_pictures[source];
        if (picture.isNull())
            picture = QPixmap(QStringLiteral(":/icons/velnor-%1.png").arg(source));
        if (picture.size() == size || picture.isNull())
            return picture;
        return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap p = pixmap(rect.size() * scale, mode, state);
        p.setDevicePixelRatio(scale);
        painter->drawPixmap(rect, p);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min({size.width(), size.height(), kSizes[std::size(kSizes) - 1]});
        return {side, side};
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int s : kSizes)
            sizes << QSize(s, s);
        return sizes;
    }
    QIconEngine* clone() const override { return new TrayIconEngine(*this); }
    QString key() const override { return QStringLiteral("velnor-tray"); }

private:
    // Every picture that the folder ships (app/icons/sizes.txt), smallest first.
    static constexpr int kSizes[] = {VELNOR_ICON_SIZES};
    std::map<int, QPixmap> m_pictures; // those decoded so far
};

} // namespace

QIcon programIcon() {
    initResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/velnor-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/velnor-32.png"), QSize(32, 32));
    return icon;
}

QIcon trayIcon() {
    initResources();
    return QIcon(new TrayIconEngine);
}
