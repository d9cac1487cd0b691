#include "app/OpenBoxes.h"

#include "desktop/Desktop.h"

#include <QApplication>
#include <QDialog>

namespace OpenBoxes {

void bringForward(Desktop& desktop, const QByteArray& startupId, const QWidget* window) {
    for (QWidget* box : QApplication::topLevelWidgets()) {
        if (box == window || !box->isVisible() || !qobject_cast<QDialog*>(box))
            continue;
        box->setWindowState(box->windowState() & ~Qt::WindowMinimized);
        box->showNormal();
        box->raise();
        box->activateWindow();
        desktop.bringToUser(box->winId(), startupId);
    }
}

} // namespace OpenBoxes
