/*
 * Stacks labels from top to bottom at the full width, giving each the height its text wants as
 * long as the ones below keep a line. setGeometry does the work: it shares out the space, cuts a
 * label that wants too much to whole lines, and puts the full text of a cut label in its tooltip.
 * minimumSize, which sizeHint repeats, counts one line per item.
 */
#include "app/LineStack.h"

#include "texts/Texts.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace {

// Whether the text of `label` fits into `width` across: a word longer than the line
// is not broken and runs past the line's end.
bool fitsAcross(const QLabel* label, int width) {
    const QFontMetrics fm = label->fontMetrics();
    if (!label->wordWrap())
        return fm.horizontalAdvance(label->text()) <= width;
    // The rectangle's height is practically unlimited, so only the width decides.
    const QRect needed = fm.boundingRect(QRect(0, 0, width, 1 << 20),
                                         Qt::AlignLeft | Qt::TextWordWrap, label->text());
    return needed.width() <= width;
}

} // namespace

LineStack::LineStack(QWidget* parent, int minLineHeight)
    : QLayout(parent), m_minLineHeight(minLineHeight) {
    setSpacing(0);
}

LineStack::~LineStack() {
    // The layout owns its items; takeAt gives null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void LineStack::setMinLineHeight(int minLineHeight) {
    m_minLineHeight = minLineHeight;
    invalidate();
}

void LineStack::addItem(QLayoutItem* item) { m_items << item; }

int LineStack::count() const { return int(m_items.size()); }

QLayoutItem* LineStack::itemAt(int index) const { return m_items.value(index); }

QLayoutItem* LineStack::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize LineStack::sizeHint() const { return minimumSize(); }

QSize LineStack::minimumSize() const {
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), m.top() + m.bottom() + m_minLineHeight * count());
}

void LineStack::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = contentsRect();
    int top = area.top();
    for (int i = 0; i < m_items.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(m_items[i]->widget());
        if (!label)
            continue;
        const QFontMetrics fm = label->fontMetrics();
        const int lineHeight = std::max(m_minLineHeight, fm.height());
        // Each line below keeps at least one line of its own.
        const int below = int(m_items.size() - 1 - i) * lineHeight;
        // bottom() of a QRect is its last row, hence the + 1.
        const int room = std::max(lineHeight, area.bottom() + 1 - top - below);
        const int wanted = label->wordWrap()
                               ? std::max(lineHeight, label->heightForWidth(area.width()))
                               : lineHeight;
        int height = wanted;
        // Say 56 pixels for three labels, with line height, font height and line spacing all 13:
        // the first has 56 - 26 = 30 of room. Wanting 39, it gets 1 + 17 / 13 = 2 lines, 26
        // pixels.
        if (wanted > room) {
            // Whole lines only: half a line would show the tops of its letters.
            const int lines = 1 + std::max(0, (room - fm.height()) / fm.lineSpacing());
            height = std::max(lineHeight, fm.height() + (lines - 1) * fm.lineSpacing());
        }
        label->setGeometry(area.left(), top, area.width(), height);
        const bool whole = wanted <= height && fitsAcross(label, area.width());
        label->setToolTip(whole ? QString() : Texts::plainToolTip(label->text()));
        top += height;
    }
}
