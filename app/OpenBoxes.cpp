#include "app/OpenBoxes.h"

#include "desktop/Desktop.h"

#include <QApplication>
#include <QDialog>
#include <QWindow>

namespace OpenBoxes {

namespace {

constexpr char kWithdrawn[] = "velnorWithdrawnWithItsWindow";

bool withdrawnWithItsWindow(const QWidget* box) { return box->property(kWithdrawn).toBool(); }

// On screen again, un-minimised, on top and active.
void bringBack(QWidget* box) {
    box->setProperty(kWithdrawn, QVariant());
    box->setWindowState(box->windowState() & ~Qt::WindowMinimized);
    box->showNormal();
    box->raise();
    box->activateWindow();
}

} // namespace

void bringForward(Desktop& desktop, const QByteArray& startupId, const QWidget* window) {
    for (QWidget* box : QApplication::topLevelWidgets()) {
        if (box == window || !qobject_cast<QDialog*>(box) ||
            !(box->isVisible() || withdrawnWithItsWindow(box)))
            continue;
        bringBack(box);
        desktop.bringToUser(box->winId(), startupId);
    }
}

void withdrawWith(const QWidget* window) {
    for (QWidget* box : QApplication::topLevelWidgets()) {
        if (box == window || !box->isVisible() || !qobject_cast<QDialog*>(box))
            continue;
        box->setProperty(kWithdrawn, true);
        box->hide();
    }
}

void showWithdrawn() {
    for (QWidget* box : QApplication::topLevelWidgets()) {
        if (withdrawnWithItsWindow(box))
            bringBack(box);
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
    for (const QWidget* above = box->parentWidget(); above; above = above->parentWidget())
        if (above == window)
            return true;
    return false;
}

} // namespace

QWidget* blockingBox(const QWidget* window) {
    if (!window)
        return nullptr;
    // Where boxes stand over boxes (an error box over About), the toolkit's topmost
    // modal one takes the input.
    QWidget* top = QApplication::activeModalWidget();
    if (top && blocks(top, window))
        return top;
    for (QWidget* box : QApplication::topLevelWidgets())
        if (blocks(box, window))
            return box;
    return nullptr;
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
