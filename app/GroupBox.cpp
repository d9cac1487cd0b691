/*
 * Paints in a fixed order: the frame, then a patch of background over its top line, then the
 * caption on that patch. Sizes come from the current font at each paint.
 */
#include "app/GroupBox.h"

#include "app/ClassicStyle.h"
#include "app/NamedAccessible.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

GroupBox::GroupBox(QString title, QWidget* parent) : QWidget(parent), m_title(std::move(title)) {
    setFocusPolicy(Qt::NoFocus);
    // A screen reader hears the frame as a group named by its caption.
    NamedAccessible::declare("GroupBox", QAccessible::Grouping, [](const QWidget* w) {
        return static_cast<const GroupBox*>(w)->title();
    });
}

void GroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    // With a text height of 13 the top line lies at y = 6, and the caption covers rows 0 to 12
    // across it.
    const int middle = fm.height() / 2;
    p.setPen(ClassicStyle::frameColor(palette()));
    p.drawRect(rect().adjusted(0, middle, -1, -1));
    const int indent = fm.averageCharWidth();
    // An average width of 6 starts the patch at x = 6 and leaves 6 / 2 + 1 = 4 pixels on either
    // side of the text.
    const QRect caption(indent, 0, fm.horizontalAdvance(m_title) + 2 * (indent / 2 + 1),
                        fm.height());
    p.fillRect(caption, palette().window());
    style()->drawItemText(&p, caption, Qt::AlignCenter, palette(), isEnabled(), m_title,
                          QPalette::WindowText);
}
