// Which platform the toolkit will drive and which display this start runs on, worked
// out once from the environment and the toolkit's options, before anything opens it:
// the single instance compares displays by it, and the X11 code takes its screen.
// Under Wayland a window cannot see its minimise button's effect or place itself;
// where XWayland is there too, the X11 platform does both, so it comes first. A
// user's own choice of platform (QT_QPA_PLATFORM, -platform) wins.
#pragma once

#include <QByteArray>

struct PlatformChoice {
    // What the start reads of its environment.
    struct Environment {
        QByteArray qpaPlatform;    // QT_QPA_PLATFORM
        QByteArray display;        // DISPLAY
        QByteArray waylandDisplay; // WAYLAND_DISPLAY
    };
    enum class Kind { X11, Wayland, Other };

    // The list to give the toolkit as QT_QPA_PLATFORM, or empty to leave it be.
    QByteArray platformList;
    Kind kind = Kind::X11;
    // The display as the copies of a folder compare it: ":0" (":0.0" and "unix:0"
    // are the same display), "wayland-0", or the platform's name ("offscreen"); one
    // line.
    QByteArray display;
    // The X screen that the display names (":0.1" is screen 1), 0 where none.
    int screen = 0;

    // `platformOption` and `displayOption`: the values of -platform and -display,
    // where given.
    static PlatformChoice choose(const Environment& environment, const QByteArray& platformOption,
                                 const QByteArray& displayOption);
    // The X screen that an X display's name names.
    static int screenOf(const QByteArray& x11Display);
};
