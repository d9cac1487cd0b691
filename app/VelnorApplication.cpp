#include "VelnorApplication.h"

#include "ClassicStyle.h"
#include "Exceptions.h"
#include "Texts.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <memory>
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
    ClassicStyle::install();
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
        m_unattended = true;
        emit terminationRequested();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal that the program was started with ignored (nohup) stays ignored.
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(s, &sa, nullptr);
    }
}

bool VelnorApplication::notify(QObject* receiver, QEvent* event) {
    const QEvent::Type type = event->type();
    // Qt's XEmbed icon is a widget of this class, shown only while a tray holds it.
    const bool trayIcon =
        (type == QEvent::MouseButtonDblClick || type == QEvent::Show || type == QEvent::Hide) &&
        qstrcmp(receiver->metaObject()->className(), "QSystemTrayIconSys") == 0;
    if (trayIcon && type == QEvent::MouseButtonDblClick) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::RightButton || button == Qt::MiddleButton)
            emit trayDoubleClicked();
    }
    if (trayIcon && type != QEvent::MouseButtonDblClick)
        QMetaObject::invokeMethod(this, &VelnorApplication::xembedIconChanged,
                                  Qt::QueuedConnection);
    // Every handler meets its own failures and opens the box itself: nothing is
    // caught here, since an exception must not cross Qt's event machinery at all.
    return QApplication::notify(receiver, event);
}

namespace {

QMessageBox* newErrorBox(const QString& message, QWidget* parent) {
    auto* box = new QMessageBox(QMessageBox::Critical, QLatin1String(Texts::kApplicationTitle),
                                Texts::errorBoxText(message), QMessageBox::Ok, parent);
    // The message may hold a path or a server's words: never markup.
    box->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Ok)->setIcon(QIcon());
    return box;
}

} // namespace

void VelnorApplication::showErrorBox(const QString& message) {
    std::unique_ptr<QMessageBox> box(newErrorBox(message, nullptr));
    box->exec();
}

void VelnorApplication::openErrorBox(const QString& message) {
    QWidget* mainWindow = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QMainWindow"))
            mainWindow = w;
    QMessageBox* box = newErrorBox(message, mainWindow);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(mainWindow ? Qt::WindowModal : Qt::ApplicationModal);
    box->show();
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
