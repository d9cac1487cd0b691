#include "app/ProgramIcon.h"

// The resources live in a static library: they must be registered by hand.
static void initResources() { Q_INIT_RESOURCE(velnor); }

QIcon programIcon() {
    initResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/velnor-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/velnor-32.png"), QSize(32, 32));
    return icon;
}

QIcon trayIcon() {
    initResources();
    // Every picture that the folder ships: a tray of any size and scale draws from
    // the one nearest above its slot, never an enlarged small one.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/velnor-%1.png").arg(size), QSize(size, size));
    return icon;
}
