#include "GroupBox.h"

#include "ClassicStyle.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// What a screen reader hears of the frame: a group named by its caption.
class GroupBoxAccessible : public QAccessibleWidget {
public:
    explicit GroupBoxAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Grouping) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<const GroupBox*>(widget())->title();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* groupBoxAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String("GroupBox") && object && object->isWidgetType())
        return new GroupBoxAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

GroupBox::GroupBox(QString title, QWidget* parent) : QWidget(parent), m_title(std::move(title)) {
    setFocusPolicy(Qt::NoFocus);
    static const bool installed = [] {
        QAccessible::installFactory(groupBoxAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void GroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    const int middle = fm.height() / 2;
    p.setPen(ClassicStyle::frameColor(palette()));
    p.drawRect(rect().adjusted(0, middle, -1, -1));
    const int indent = fm.averageCharWidth();
    const QRect caption(indent, 0, fm.horizontalAdvance(m_title) + 2 * (indent / 2 + 1),
                        fm.height());
    p.fillRect(caption, palette().window());
    style()->drawItemText(&p, caption, Qt::AlignCenter, palette(), isEnabled(), m_title,
                          QPalette::WindowText);
}
