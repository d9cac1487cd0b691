#include "start/PlatformChoice.h"

#include "ground/Numbers.h"
#include "start/OneLine.h"

#include <QList>

#include <limits>

namespace {

// ":0.0", "unix:0" and ":0" are one display: the host "unix" is the local one, and
// the screen after the dot is a part of it.
QByteArray x11Name(QByteArray display) {
    const qsizetype colon = display.lastIndexOf(':');
    if (colon >= 0) {
        const qsizetype dot = display.indexOf('.', colon);
        if (dot >= 0)
            display.truncate(dot);
        if (display.left(colon) == "unix")
            display.remove(0, colon);
    }
    return oneLine(display);
}

} // namespace

int PlatformChoice::screenOf(const QByteArray& x11Display) {
    const qsizetype colon = x11Display.lastIndexOf(':');
    const qsizetype dot = x11Display.indexOf('.', colon < 0 ? 0 : colon);
    if (dot < 0)
        return 0;
    return int(Numbers::decimal(x11Display.mid(dot + 1), false, 0, std::numeric_limits<int>::max())
                   .value_or(0));
}

PlatformChoice PlatformChoice::choose(const Environment& environment,
                                      const QByteArray& platformOption,
                                      const QByteArray& displayOption) {
    PlatformChoice choice;
    QByteArray platforms = !platformOption.isEmpty() ? platformOption : environment.qpaPlatform;
    if (platforms.isEmpty()) {
        // Qt tries the list in order, so an X display that cannot be reached leaves
        // the program on Wayland.
        if (!environment.display.isEmpty() && !environment.waylandDisplay.isEmpty())
            choice.platformList = "xcb;wayland";
        platforms = !environment.display.isEmpty()          ? QByteArrayLiteral("xcb")
                    : !environment.waylandDisplay.isEmpty() ? QByteArrayLiteral("wayland")
                                                            : QByteArrayLiteral("xcb");
    }
    // The first of the list, without its options ("wayland:...").
    const QByteArray first = platforms.split(';').value(0).split(':').value(0).trimmed();
    if (first == "xcb") {
        const QByteArray display = !displayOption.isEmpty() ? displayOption : environment.display;
        choice.kind = Kind::X11;
        choice.display = x11Name(display);
        choice.screen = screenOf(display);
    } else if (first.startsWith("wayland")) {
        choice.kind = Kind::Wayland;
        choice.display =
            oneLine(environment.waylandDisplay.isEmpty() ? QByteArrayLiteral("wayland-0")
                                                         : environment.waylandDisplay);
    } else {
        choice.kind = Kind::Other;
        choice.display = oneLine(first);
    }
    return choice;
}
