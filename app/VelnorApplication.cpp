#include "VelnorApplication.h"

#include "ClassicStyle.h"
#include "Exceptions.h"
#include "TerminationSignals.h"
#include "Texts.h"

#include <QAbstractNativeEventFilter>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSocketNotifier>

#include <memory>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// The end of the termination signals' pair that the event loop reads.
int g_signalFd = -1;

// A tray takes Qt's XEmbed icon in by reparenting its window: that is when the icon
// is shown, and Qt tells nobody.
class ReparentWatch : public QAbstractNativeEventFilter {
public:
    explicit ReparentWatch(VelnorApplication* app) : m_app(app) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "xcb_generic_event_t" &&
            (static_cast<xcb_generic_event_t*>(message)->response_type & 0x7f) ==
                XCB_REPARENT_NOTIFY)
            QMetaObject::invokeMethod(m_app, &VelnorApplication::xembedIconChanged,
                                      Qt::QueuedConnection);
        return false;
    }

private:
    VelnorApplication* m_app;
};

} // namespace

VelnorApplication::~VelnorApplication() = default;

VelnorApplication::VelnorApplication(int& argc, char** argv) : QApplication(argc, argv) {
    ClassicStyle::install();
    watchTerminationSignals();
    m_reparents = std::make_unique<ReparentWatch>(this);
    installNativeEventFilter(m_reparents.get());
}

void VelnorApplication::useTerminationSignals(int fd) { g_signalFd = fd; }

void VelnorApplication::watchTerminationSignals() {
    // Where no launcher caught them (a test's own application object), here.
    if (g_signalFd < 0)
        g_signalFd = catchTerminationSignals();
    if (g_signalFd < 0)
        return;
    // A signal that came before the event loop ran waits in the pipe: the notifier
    // sees it as soon as the loop starts.
    auto* notifier = new QSocketNotifier(g_signalFd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(g_signalFd, buffer, sizeof buffer) > 0) {
        }
        m_unattended = true;
        emit terminationRequested();
    });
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
