#include "VelnorApplication.h"

#include "Exceptions.h"
#include "Texts.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    // Only the write is safe in a signal handler; the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

VelnorApplication::VelnorApplication(int& argc, char** argv) : QApplication(argc, argv) {
    watchTerminationSignals();
}

void VelnorApplication::watchTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        emit terminationRequested();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
}

bool VelnorApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        showErrorBox(e.Message);
        return false;
    }
}

void VelnorApplication::showErrorBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QLatin1String(Texts::kApplicationTitle),
                    Texts::errorBoxText(message), QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
}

bool VelnorApplication::guarded(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const Exception& e) {
        showErrorBox(e.Message);
        return false;
    }
}
