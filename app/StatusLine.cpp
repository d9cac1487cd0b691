#include "app/StatusLine.h"

#include "app/NamedAccessible.h"
#include "texts/Texts.h"

#include <QAccessible>

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    // AT-SPI has no announcement here (Qt 6.4); what screen readers speak unasked is
    // a notification that is shown, so the line is one, named by its text.
    NamedAccessible::declare("StatusLine", QAccessible::Notification, [](const QWidget* w) {
        return static_cast<const QLabel*>(w)->text();
    });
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
