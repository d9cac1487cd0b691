// Single instance: one copy of the program per program folder and user. Two copies
// of one folder would each save the options they loaded, the later one over the
// other's change, and show two icons. So the first start holds a lock for its whole
// life and listens on a socket beside it; a later start that finds the lock held asks
// that copy to come forward and ends, before it has built anything.
//
// Where they meet is decided by the user's identity alone, never by the environment
// (a start from su, sudo, cron or a bare ssh has no XDG_RUNTIME_DIR, or another
// HOME): the user's runtime folder found by uid (/run/user/UID/velnor), a folder
// under the user's home from the user database (~/.cache/velnor), and one named for
// the uid in /tmp (/tmp/velnor-UID), which is there for every user at every moment
// (before a login, after the last one, with no home or no user database entry), and
// is a place only where the user made it. The copy holds a lock in each that it can
// have, so a start that reaches only one of them still meets it, and takes one that
// comes later (the runtime folder made at a login) once the kernel says it came.
// Each lock and socket is named for the program folder's device and inode, which a
// rename, a symlink or a bind mount keeps. A lock or socket that a cleaner removes
// is made anew by the copy once the kernel has told it (inotify) and the cleaner is
// through, or, where no notice can be had, at the next moment the copy wakes anyway
// (a later start's call, its own save).
//
// Why not the toolkit's QLockFile and QLocalServer: QLockFile judges a lock by the
// process id written in its file (a reused id, or a lock older than its stale time,
// can pass for stale while its copy still runs), where an flock ends exactly with the
// descriptor of the copy that holds it; QLocalServer puts its socket into /tmp or an
// abstract name that any user can take first, checks nobody's identity on the other
// end and removes a socket by name, which may be another copy's; and both need the
// application object, which a start that only hands over never builds: it opens no
// display. Every wait here is bounded and ends at once on a termination signal, and
// a copy that holds the lock but does not answer is reported, never joined.
#pragma once

#include "ground/Timings.h"
#include "start/MeetingPlaces.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <sys/types.h>
#include <vector>

class QSocketNotifier;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // What this start is, as it tells the copy that runs (and the copy, the later starts).
    struct Self {
        QByteArray display;   // where it runs, as PlatformChoice names it
        QByteArray startupId; // the launcher's startup token, where it passed one
    };
    enum class Outcome {
        Alone,     // no place only the user reaches: this copy runs on its own
        First,     // this copy holds the folder: it runs, and later starts meet it
        Forwarded, // the copy that holds the folder brought its window forward: end
        Elsewhere, // that copy runs on another display, elsewhere(): say so and end
        Silent,    // that copy did not answer within the bound: say so and end
        Ending,    // that copy is ending and did not end within the bound: say so and end
        Stopped,   // a termination signal came while this start waited: end
    };
    // A folder where this user's copies meet (MeetingPlaces).
    using Place = MeetingPlaces::Place;

    // The start of `folder` in `places` (whose descriptors it takes over), its locks
    // opened; meetTheCopy() then asks. Only system calls: it runs before any
    // application object. `stop` is readable once a termination signal has come; the
    // wait for an answer lasts `answerMs` at most, and for a copy that is ending
    // `endingMs` at most.
    SingleInstance(const QByteArray& folder, std::vector<Place> places, const Self& self, int stop,
                   int answerMs = Timings::kRunningCopyAnswerMs,
                   int endingMs = Timings::kRunningCopyEndingMs, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Meets the copy that holds the folder (it comes forward, or says where it is), or
    // becomes it: the one step of the start that waits on another process, within the
    // bounds above and cut short by the stop.
    void meetTheCopy();
    Outcome outcome() const { return m_outcome; }
    // Where the copy runs that answered from another display.
    QByteArray elsewhere() const { return m_elsewhere; }

    // First (or Alone) only, once an event loop can run: later starts are heard from
    // now on, a lock or socket that is removed is made anew, and a place that could
    // not be had at the start is taken once it comes.
    void serve();
    // A moment the program wakes anyway (its own save): the places are looked at
    // again, as when the kernel says that one changed; where no notice can be had
    // (the user's inotify instances used up), this and a later start's call are
    // how a removed lock is taken back. Never on a timer of its own.
    void recheck();
    // The window is up: the starts that asked meanwhile, and every later one, bring it
    // forward.
    void windowReady();
    // This copy is ending (its event loop is over, or its window could not be built):
    // later starts are told so, wait for its end within their bound, and then start as
    // the first copy.
    void ending();

signals:
    // A later start of this folder by this user, on this display, asked this copy
    // to come forward; `startupId` is its launcher's token, or empty.
    void forwardAsked(const QByteArray& startupId);
    // A later start came while this copy ends: whatever box holds it, to the user.
    void endingAsked(const QByteArray& startupId);

private:
    class Caller;
    // One place held by this copy: its lock, and the socket it listens on there.
    struct Held {
        Place place;
        Descriptor lock;
        Descriptor listener;
        ino_t socketInode = 0; // the socket file that this copy made, and only that goes
        QSocketNotifier* notifier = nullptr;
    };
    // One place a start asks through: its lock, opened, not yet held.
    struct Asked {
        Place place;
        Descriptor lock;
    };
    enum class State { Starting, Serving, Ending };

    void ask(int stop, int answerMs, int endingMs);
    void askWithoutItsLock(int stop, const QByteArray& request, qint64 deadline, int endingMs);
    void becomeFirst();
    bool listenIn(Held& held);
    void release(Held& held);
    void acceptAll(Held& held);
    void watch(Held& held);
    void remakeWhatWasRemoved();
    bool take(Held& held, Place place);
    void watchForTheArrival(const Place& place);
    void answer(Caller* caller, const QByteArray& request);
    // The state given, and the starts that asked before it answered by it.
    void answerTheWaiting(State state);

    Self m_self;
    QByteArray m_name;
    struct Asking {
        int stop = -1;
        int answerMs = 0;
        int endingMs = 0;
    } m_asking;
    std::vector<Asked> m_asked;   // while a start is asking
    std::vector<Held> m_held;     // once First
    std::vector<Place> m_missing; // sought, not had: taken once they come
    bool m_serving = false;
    int m_inotify = -1;
    QTimer m_remake;
    int m_callers = 0;
    std::vector<QPointer<Caller>> m_waiting; // asked before the window was up
    State m_state = State::Starting;
    Outcome m_outcome = Outcome::Alone;
    QByteArray m_elsewhere;
};
