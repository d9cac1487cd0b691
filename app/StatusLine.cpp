#include "StatusLine.h"

#include "Texts.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// AT-SPI has no announcement here (Qt 6.4); what screen readers speak unasked is a
// notification that is shown, so the line is one, named by its text.
class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* statusLineAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String("StatusLine") && object && object->isWidgetType())
        return new StatusLineAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(statusLineAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void StatusLine::setStatus(const QString& text, bool announce) {
    setText(text);
    // A text wider than its line is cut at both ends; the whole of it, as plain
    // characters, is the line's tooltip.
    const bool cut = fontMetrics().horizontalAdvance(text) > width();
    setToolTip(cut ? Texts::plainToolTip(text) : QString());
    if (announce && !text.isEmpty()) {
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
        emit announced(text);
    }
}
