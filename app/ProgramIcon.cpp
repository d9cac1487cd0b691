#include "ProgramIcon.h"

// The resources live in a static library: they must be registered by hand.
static void initResources() { Q_INIT_RESOURCE(velnor); }

QIcon programIcon() {
    initResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/velnor-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/velnor-32.png"), QSize(32, 32));
    return icon;
}
