// The entry point: builds the one client window and runs the event loop.
#include "AutostartStore.h"
#include "BuildConfig.h"
#include "InterfaceList.h"
#include "Tfrm_client.h"
#include "VelnorApplication.h"

#include <QFileInfo>
#include <QIcon>

#include <memory>

int main(int argc, char** argv) {
    VelnorApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velnor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELNOR_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("velnor"));
    QGuiApplication::setWindowIcon(programIcon());
    // The window is hidden, not closed, while it is in the tray.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // The directory of the running executable, from its real path, with its separator.
    const QString appDir = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + '/';

    SystemInterfaceList interfaces;
    XdgAutostartStore autostart(QStringLiteral(VELNOR_AUTOSTART_DIR));
    ClientEnvironment env;
    env.updateHost = VELNOR_UPDATE_HOST;
    env.port = VELNOR_UPDATE_PORT;
    env.appDir = appDir;
    env.webHost = QStringLiteral("www.velnor.example");
    env.interfaces = &interfaces;
    env.autostart = &autostart;

    std::unique_ptr<Tfrm_client> window;
    // An error while the window is built shows the box and ends the program.
    if (!VelnorApplication::guarded([&] { window = std::make_unique<Tfrm_client>(env); }))
        return 0;
    QObject::connect(&app, &VelnorApplication::terminationRequested, window.get(),
                     &Tfrm_client::close);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, window.get(),
                     [&] { window->close(); });
    window->show();
    app.exec();
    VelnorApplication::guarded([&] { window->FormDestroy(); });
    return 0;
}
