#include "start/TerminationSignals.h"

#include "ground/Timings.h"

#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pair[2] = {-1, -1};
volatile sig_atomic_t g_bounded = 0;

void onTerminationSignal(int) {
    const char byte = 1;
    // Only what is safe in a signal handler: the byte for the event loop, and the
    // bound on how long it may take to read it.
    [[maybe_unused]] const ssize_t n = ::write(g_pair[1], &byte, 1);
    if (!g_bounded) {
        g_bounded = 1;
        ::alarm(Timings::kTerminationBoundSeconds);
    }
}

// The event loop did not end the program within the bound: whatever holds it (a
// frozen X server), the program ends here, as a clean end would.
void onBoundOver(int) { ::_exit(0); }

} // namespace

int catchTerminationSignals() {
    if (g_pair[0] >= 0)
        return g_pair[0];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0)
        return -1;
    // Started with standard input or output closed, the pair would take their
    // numbers, and whatever is written to "standard output" would land in it.
    for (int& fd : g_pair)
        if (fd <= 2) {
            const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            ::close(fd);
            fd = moved;
        }
    if (g_pair[0] < 0 || g_pair[1] < 0)
        return -1;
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
    return g_pair[0];
}
