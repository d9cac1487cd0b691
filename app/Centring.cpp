#include "app/Centring.h"

#include <QRect>
#include <QWidget>

#include <algorithm>

void centreIn(QWidget* window, const QRect& area) {
    // The frame's size, which the window manager gives once it has framed it.
    const QSize outer = window->frameGeometry().size();
    window->move(area.left() + std::max(0, (area.width() - outer.width()) / 2),
                 area.top() + std::max(0, (area.height() - outer.height()) / 2));
}
