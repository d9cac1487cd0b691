// The desktop as the window sees it: one tray icon and the window manager's few
// answers. The window reaches the desktop only through this
// interface, handed in with its environment: SystemDesktop is the real one,
// tests/support/FakeDesktop.h the tests'.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>

// The program's one icon in whichever tray the desktop has.
class Tray : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // An icon is known to be shown: hiding the window leaves a way back.
    virtual bool usable() const = 0;
    // Still finding out which icon can be shown: usable() may soon change.
    virtual bool settling() const = 0;
    // The XEmbed icon may come from now on (the start's first request has left).
    virtual void releaseXEmbedIcon() = 0;
    // Every icon off, for the program's end; nothing waits for the bus.
    virtual void withdraw() = 0;
    virtual QIcon icon() const = 0;
    virtual QString toolTip() const = 0;

signals:
    // The user asked for the window back (a double click, or two activations).
    void restoreRequested();
    // usable() or settling() may have changed.
    void changed();
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // The tray icon, owned by `parent`; `answerMs` bounds each bus question.
    virtual Tray* makeTray(const QIcon& icon, const QString& toolTip, int answerMs,
                           QObject* parent) = 0;
    // A window manager has announced itself (always so where the platform is not X11).
    virtual bool windowManagerRunning() = 0;
    // A minimised window comes back only as a new surface (Wayland: a client cannot
    // take it back from the compositor's minimised state).
    virtual bool restoresOnANewSurface() = 0;
    // `window`, which Qt takes for minimised, is minimised indeed, and not only kept out
    // of sight on another workspace (true where the platform cannot tell the two apart).
    virtual bool minimised(unsigned long window) = 0;
    // `window`'s next map is a normal one, whatever an earlier minimise left in its hints.
    virtual void mapNormallyNext(unsigned long window) = 0;
    // `window` comes to where the user is (the current workspace), raised and focused
    // as the window manager allows a program the user has just started: `startupId`
    // is that start's launcher token, or empty.
    virtual void bringToUser(unsigned long window, const QByteArray& startupId) = 0;
    // The bytes of the desktop's XSETTINGS (its settings manager's _XSETTINGS_SETTINGS,
    // read now); empty where there is no manager or the platform is not X11.
    virtual QByteArray xsettings() = 0;
    // `withdrawn` runs whenever the window manager lets the window go (it deletes the
    // window's WM_STATE): after the program's own hide, and also where it took a hide
    // and a map of ours in the other order and left the window unmanaged. `window`
    // names the window at that moment (0 while it has none). `statesChanged` runs
    // whenever the window manager writes the window's states anew: what minimised()
    // answers may have changed with them.
    virtual void followWithdrawal(std::function<unsigned long()> window,
                                  std::function<void()> withdrawn,
                                  std::function<void()> statesChanged) = 0;
};
