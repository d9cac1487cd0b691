#include "app/OpenBoxes.h"

#include "desktop/Desktop.h"

#include <QApplication>
#include <QDialog>
#include <QWindow>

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

namespace {

// Whether the visible modal `box` keeps `window` from input: an application-modal
// box keeps every other window, a window-modal one the windows it stands over.
bool blocks(const QWidget* box, const QWidget* window) {
    if (box == window || !box->isVisible() || !qobject_cast<const QDialog*>(box))
        return false;
    if (box->windowModality() == Qt::ApplicationModal)
        return true;
    if (box->windowModality() != Qt::WindowModal)
        return false;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    // Up the chain of the box's parents' windows; bounded by the number of windows,
    // a chain being at most that long.
    const QWidget* above = box->parentWidget() ? box->parentWidget()->window() : nullptr;
    for (qsizetype step = 0; above && step < windows.size(); ++step) {
        if (above == window)
            return true;
        above = above->parentWidget() ? above->parentWidget()->window() : nullptr;
    }
    return false;
}

QWidget* boxOver(const QWidget* window) {
    for (QWidget* box : QApplication::topLevelWidgets())
        if (blocks(box, window))
            return box;
    return nullptr;
}

} // namespace

QWidget* blockingBox(const QWidget* window) {
    if (!window)
        return nullptr;
    QWidget* box = boxOver(window);
    // A box over the box (an error box over About) takes the input; bounded as above.
    const qsizetype windows = QApplication::topLevelWidgets().size();
    for (qsizetype step = 0; box && step < windows; ++step) {
        QWidget* over = boxOver(box);
        if (!over)
            break;
        box = over;
    }
    return box;
}

void activate(QWidget& window) {
    if (QWidget* box = blockingBox(&window))
        box->activateWindow();
    else
        window.activateWindow();
}

void keepKeysWithTheBox(QObject* context) {
    // The toolkit hands the focus on to an application-modal box only. A window under
    // a window-modal one that the window manager calls active (xfwm4 says so to the
    // window, with _NET_ACTIVE_WINDOW, when the window's own late activation reaches
    // it) becomes the focus window while the box keeps the X focus; the keys then go
    // to a window that takes none, and the box takes no key until it is clicked.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, context, [](QWindow* focus) {
        if (!focus)
            return;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowHandle() == focus) {
                if (QWidget* box = blockingBox(window))
                    box->activateWindow();
                return;
            }
    });
}

} // namespace OpenBoxes
