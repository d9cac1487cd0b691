#include "start/TerminationSignals.h"

#include "ground/Timings.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The signal's byte goes to the last words' thread where there is one, and from
// there to the event loop's end; without the thread, straight to the event loop.
int g_loop[2] = {-1, -1};
int g_words[2] = {-1, -1};
volatile int g_target = -1;
volatile sig_atomic_t g_bounded = 0;

// Made once and never freed: the toolkit's exit runs them after main's objects are
// gone, and a static's destructor could come first.
struct LastWords {
    std::mutex mutex;
    std::function<void()> words;
};
LastWords& lastWords() {
    static LastWords* const held = new LastWords;
    return *held;
}

void sayLastWords() {
    LastWords& w = lastWords();
    const std::lock_guard<std::mutex> held(w.mutex);
    if (w.words)
        w.words();
}

void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // Only what is safe in a signal handler: the byte, and the bound on how long the
    // end may take.
    [[maybe_unused]] const ssize_t n = ::write(g_target, &byte, 1);
    if (!g_bounded) {
        g_bounded = 1;
        ::alarm(Timings::kTerminationBoundSeconds);
    }
    errno = saved;
}

// The event loop did not end the program within the bound: whatever holds it (a
// frozen X server), the program ends here, as a clean end would.
void onBoundOver(int) { ::_exit(0); }

// Sleeps in its read until a signal's byte comes, so it costs nothing at rest.
void relaySignals() {
    char buffer[16];
    for (;;) {
        const ssize_t n = ::read(g_words[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sayLastWords();
        const char byte = 1;
        [[maybe_unused]] const ssize_t sent = ::write(g_loop[1], &byte, 1);
    }
}

// Started with standard input or output closed, a pair would take their numbers, and
// whatever is written to "standard output" would land in it.
bool keepAboveTheStandardOnes(int (&pair)[2]) {
    for (int& fd : pair)
        if (fd <= 2) {
            const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            ::close(fd);
            fd = moved;
        }
    return pair[0] >= 0 && pair[1] >= 0;
}

bool makePair(int (&pair)[2]) {
    return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) == 0 &&
           keepAboveTheStandardOnes(pair);
}

// The thread and its pair; the handler writes straight to the loop where either
// cannot be had.
void startRelay() {
    if (!makePair(g_words))
        return;
    // The thread waits in its read; the handler's end never blocks.
    ::fcntl(g_words[0], F_SETFL, ::fcntl(g_words[0], F_GETFL) & ~O_NONBLOCK);
    // The signals go to the other threads, so that a read is never cut short by one.
    sigset_t blocked, before;
    sigemptyset(&blocked);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGALRM})
        sigaddset(&blocked, s);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    try {
        std::thread(relaySignals).detach();
        g_target = g_words[1];
    } catch (...) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

} // namespace

int catchTerminationSignals() {
    if (g_loop[0] >= 0)
        return g_loop[0];
    if (!makePair(g_loop))
        return -1;
    g_target = g_loop[1];
    startRelay();
    // An exit that the toolkit makes on its own (the X connection broke) says them too.
    std::atexit(sayLastWords);
    struct sigaction bound {};
    bound.sa_handler = onBoundOver;
    sigemptyset(&bound.sa_mask);
    sigaction(SIGALRM, &bound, nullptr);
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(s, &sa, nullptr);
    }
    return g_loop[0];
}

void setLastWords(std::function<void()> words) {
    LastWords& w = lastWords();
    const std::lock_guard<std::mutex> held(w.mutex);
    w.words = std::move(words);
}
