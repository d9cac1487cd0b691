// The asking side of the single instance: a start meets the copy that holds its
// folder's lock, or becomes it. The places are MeetingPlaces, the wire InstanceWire,
// the serving side InstanceServing.cpp.
#include "start/SingleInstance.h"

#include "ground/Clock.h"
#include "start/InstanceWire.h"
#include "start/OneLine.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using InstanceWire::Answer;
using InstanceWire::askOnce;
using InstanceWire::waitFor;
using MeetingPlaces::inodeAt;

SingleInstance::SingleInstance(const QByteArray& folder, std::vector<Place> places,
                               const Self& self, int stop, int answerMs, int endingMs,
                               QObject* parent)
    : QObject(parent), m_self{oneLine(self.display), oneLine(self.startupId)} {
    struct stat st {};
    if (::stat(folder.isEmpty() ? "." : folder.constData(), &st) == 0) {
        m_name = MeetingPlaces::nameFor(st.st_dev, st.st_ino);
        for (Place& place : places) {
            // One that cannot be had now is taken by the copy once it can.
            if (!place.folder.valid()) {
                m_missing.push_back(std::move(place));
                continue;
            }
            Descriptor lock = MeetingPlaces::openLock(place.folder.get(), m_name + ".lock");
            if (lock.valid())
                m_asked.push_back({std::move(place), std::move(lock)});
        }
    }
    m_asking = {stop, answerMs, endingMs};
}

void SingleInstance::meetTheCopy() {
    if (!m_asked.empty())
        ask(m_asking.stop, m_asking.answerMs, m_asking.endingMs);
    // What a start that did not become the copy held, it lets go.
    m_asked.clear();
}

SingleInstance::~SingleInstance() {
    m_asked.clear();
    for (Held& held : m_held)
        release(held);
    // The callers (and the notice's notifier), while the count they keep is still there.
    const QObjectList parts = children();
    qDeleteAll(parts);
    if (m_inotify >= 0)
        ::close(m_inotify);
}

namespace {

// What a start makes of the copy's answer where it ends the asking; nothing where
// the start goes on (the copy is ending, or nobody answered).
std::optional<SingleInstance::Outcome> outcomeOf(Answer answer, bool ending) {
    using Outcome = SingleInstance::Outcome;
    switch (answer) {
    case Answer::Shown:
        return Outcome::Forwarded;
    case Answer::Elsewhere:
        return Outcome::Elsewhere;
    case Answer::Stopped:
        return Outcome::Stopped;
    case Answer::Silent:
        return ending ? Outcome::Ending : Outcome::Silent;
    case Answer::Ending:
    case Answer::Closed:
        break;
    }
    return std::nullopt;
}

// The end of a copy that said it is ending, waited for on its line until `until`:
// nothing once it has ended, so that the start takes its place.
std::optional<SingleInstance::Outcome> waitForTheEnd(int line, int stop, qint64 until) {
    const int ended = waitFor(line, stop, until - Clock::nowMs());
    ::close(line);
    if (ended > 0)
        return std::nullopt;
    return ended < 0 ? SingleInstance::Outcome::Stopped : SingleInstance::Outcome::Ending;
}

} // namespace

void SingleInstance::ask(int stop, int answerMs, int endingMs) {
    const QByteArray request = InstanceWire::request(m_self.display, m_self.startupId);
    qint64 deadline = Clock::nowMs() + answerMs;
    bool ending = false; // the copy said it is ending: its end is waited for
    for (;;) {
        // Every place's lock, or the first one that a copy holds. A place whose
        // lock cannot be taken at all (no locks on its file system) serves nobody.
        std::size_t holder = 0;
        while (holder < m_asked.size()) {
            if (::flock(m_asked[holder].lock.get(), LOCK_EX | LOCK_NB) == 0)
                ++holder;
            else if (errno == EWOULDBLOCK)
                break;
            else
                m_asked.erase(m_asked.begin() + std::ptrdiff_t(holder));
        }
        if (m_asked.empty()) {
            m_outcome = Outcome::Alone;
            return;
        }
        if (holder == m_asked.size())
            return askWithoutItsLock(stop, request, deadline, endingMs);
        for (std::size_t i = 0; i < holder; ++i)
            ::flock(m_asked[i].lock.get(), LOCK_UN);
        int endingLine = -1;
        const Answer answer = askOnce(m_asked[holder].place, m_name, request, stop, deadline,
                                      &m_elsewhere, &endingLine);
        if (const std::optional<Outcome> said = outcomeOf(answer, ending)) {
            m_outcome = *said;
            return;
        }
        if (answer == Answer::Ending) {
            // Its box is on its way to the user; once it is answered the copy ends,
            // its line closes, and this start takes the folder.
            if (!ending)
                deadline = std::max(deadline, Clock::nowMs() + endingMs);
            ending = true;
            if (const std::optional<Outcome> said = waitForTheEnd(endingLine, stop, deadline)) {
                m_outcome = *said;
                return;
            }
            continue;
        }
        // The holder is between its lock and its listen, its line is full, or it is
        // ending: asked again shortly, within the bound.
        const qint64 left = deadline - Clock::nowMs();
        const int waited = waitFor(-1, stop, std::min<qint64>(left, Timings::kRunningCopyRetryMs));
        if (waited < 0 || left <= 0) {
            m_outcome = waited < 0 ? Outcome::Stopped : ending ? Outcome::Ending : Outcome::Silent;
            return;
        }
    }
}

void SingleInstance::askWithoutItsLock(int stop, const QByteArray& request, qint64 deadline,
                                       int endingMs) {
    // Every lock is this start's: a copy whose lock files a cleaner removed may
    // still listen beside them, and is asked before this start takes its place. A
    // socket that nobody listens on any more (a copy that crashed) refuses at once.
    for (const Asked& asked : m_asked) {
        const Place& place = asked.place;
        struct stat st {};
        if (::fstatat(place.folder.get(), (m_name + ".socket").constData(), &st,
                      AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISSOCK(st.st_mode))
            continue;
        int endingLine = -1;
        const Answer answer =
            askOnce(place, m_name, request, stop, deadline, &m_elsewhere, &endingLine);
        if (const std::optional<Outcome> said = outcomeOf(answer, false)) {
            m_outcome = *said;
            return;
        }
        if (answer == Answer::Ending) {
            if (const std::optional<Outcome> said = waitForTheEnd(
                    endingLine, stop, std::max(deadline, Clock::nowMs() + endingMs))) {
                m_outcome = *said;
                return;
            }
        }
    }
    becomeFirst();
}

void SingleInstance::becomeFirst() {
    m_outcome = Outcome::First;
    for (Asked& asked : std::exchange(m_asked, {})) {
        Held held{std::move(asked.place), std::move(asked.lock), {}, 0, nullptr};
        // A place whose socket cannot be made is let go: a lock held where nobody
        // listens would have every later start wait and call this copy silent.
        if (listenIn(held))
            m_held.push_back(std::move(held));
    }
    if (m_held.empty())
        m_outcome = Outcome::Alone;
}
