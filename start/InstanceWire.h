// The wire between a later start and the copy that runs: the messages, named once,
// each with its one encoder and decoder, and the asking side's single call. A
// request is "display=D\nstartup=S\n\n"; an answer one line: "shown" (the copy
// came forward), "ending" (its end is waited for on the open line), or
// "elsewhere=D" (it runs on display D). A caller is known by the kernel's word
// (SO_PEERCRED): another user's is never heard.
#pragma once

#include "start/MeetingPlaces.h"

#include <QByteArray>

#include <sys/socket.h>
#include <sys/un.h>

namespace InstanceWire {

// A request or an answer is a few short lines; more is no copy of ours.
constexpr qsizetype kLongestMessage = 4096;

// What a later start sends, and what the copy reads of it.
QByteArray request(const QByteArray& display, const QByteArray& startupId);
bool isWholeRequest(const QByteArray& bytes);
QByteArray displayOf(const QByteArray& request);
QByteArray startupIdOf(const QByteArray& request);

// What a copy answered, or what became of the asking.
enum class Answer { Shown, Elsewhere, Ending, Silent, Closed, Stopped };
// The copy's answers, and the one decoder of them: Shown, Ending or Elsewhere (with
// its display in `elsewhere`), Closed for anything else.
QByteArray shown();
QByteArray ending();
QByteArray elsewhere(const QByteArray& display);
Answer answerOf(const QByteArray& bytes, QByteArray* elsewhere);

// The peer on `fd` is this user.
bool sameUser(int fd);
// The socket `name`'s address in a meeting place: its path where it fits, otherwise
// through the folder's descriptor (where /proc is there); false where neither.
bool addressIn(const MeetingPlaces::Place& place, const QByteArray& name, sockaddr_un* address,
               socklen_t* length);
// Waits for `fd` (or only the stop, with -1) at most `ms`: 1 when `fd` is readable
// or closed, 0 when the time is over, -1 when the stop came.
int waitFor(int fd, int stop, qint64 ms);
// Asks the copy that holds the lock of `place` once, until `deadline`; `*endingLine`
// stays open where the copy said that it is ending, for its end to be waited for.
Answer askOnce(const MeetingPlaces::Place& place, const QByteArray& name, const QByteArray& request,
               int stop, qint64 deadline, QByteArray* elsewhere, int* endingLine);

} // namespace InstanceWire
