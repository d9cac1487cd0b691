// One copy of the program per program folder and user. Two copies of one folder
// would each save the options they loaded, the later one over the other's change,
// and show two icons. The copies of a user meet in a folder that only the user can
// reach (the runtime folder, or one under the home): the first start holds a lock
// there for its whole life, named for the program folder's device and inode (which
// a rename, a symlink or a bind mount keeps), and listens on a socket beside it; a
// later start that finds the lock held asks that copy to come forward and ends.
// Every wait of a later start is bounded and ends at once on a termination signal,
// and a copy that holds the lock but does not answer is reported, never joined.
#pragma once

#include "ground/Timings.h"

#include <QByteArray>
#include <QObject>

class RunningCopy : public QObject {
    Q_OBJECT
public:
    // What a start tells the copy that runs, and the copy tells it back.
    struct Start {
        QByteArray display;   // where it runs, as the user names it (":0", "wayland-0")
        QByteArray startupId; // the launcher's startup token, where it passed one
    };
    enum class Outcome {
        Alone,     // no place only the user reaches: this copy runs on its own
        First,     // this copy holds the folder: it runs, and later starts meet it
        Forwarded, // the copy that holds the folder brought its window forward: end
        Elsewhere, // that copy runs on another display, elsewhere(): say so and end
        Silent,    // that copy did not answer within the bound: say so and end
        Stopped,   // a termination signal came while this start waited: end
    };

    // Meets the copy of `folder` in `meetingFolder` (a descriptor that it takes
    // over; -1: none to be had), or becomes it. `stop` is readable once a
    // termination signal has come; the wait for an answer lasts `answerMs` at most.
    RunningCopy(const QByteArray& folder, int meetingFolder, const Start& self, int stop,
                int answerMs = Timings::kRunningCopyAnswerMs, QObject* parent = nullptr);
    ~RunningCopy() override;

    Outcome outcome() const { return m_outcome; }
    // Where the copy runs that answered from another display.
    QByteArray elsewhere() const { return m_elsewhere; }

    // The folder where this user's copies meet: `runtimeDir` where it is the user's
    // own and 0700, otherwise one of that kind under the user's own `home` (made
    // where missing); -1 where neither can be had.
    static int openMeetingFolder(const QByteArray& runtimeDir, const QByteArray& home);
    // The name of a program folder's lock and socket, from its identity.
    static QByteArray nameFor(unsigned long long device, unsigned long long inode);
    // Where this start runs, as Start::display names it.
    static QByteArray thisDisplay();

signals:
    // A later start of this folder by this user, on this display, asked this copy
    // to come forward; `startupId` is its launcher's token, or empty.
    void forwardAsked(const QByteArray& startupId);

private:
    class Caller;
    bool tryToHold();
    void ask(int stop, int answerMs);
    void acceptAll();
    QByteArray answerTo(const QByteArray& request);

    Start m_self;
    QByteArray m_name;
    int m_folder = -1; // the meeting folder
    int m_lock = -1;   // held for the copy's whole life once it is First
    int m_listener = -1;
    int m_callers = 0;
    Outcome m_outcome = Outcome::Alone;
    QByteArray m_elsewhere;
};
