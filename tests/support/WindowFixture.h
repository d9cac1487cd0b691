// A window under test and what it needs around it: a program folder of its own,
// the fake interface list, resolver, autostart store, desktop and network news, and
// the environment that names them, with the update host on loopback.
#pragma once

#include "app/Tfrm_client.h"
#include "support/FakeAutostartStore.h"
#include "support/FakeDesktop.h"
#include "support/FakeInterfaceList.h"
#include "support/FakeNetworkNews.h"
#include "support/FakeResolver.h"
#include "support/TestFolder.h"

#include <memory>

struct WindowFixture {
    TestFolder folder;
    FakeInterfaceList interfaces;
    FakeResolver resolver;
    FakeAutostartStore autostart;
    FakeDesktop desktop;
    FakeNetworkSource network;
    std::unique_ptr<Tfrm_client> window;
    // TimerSave's delay for the windows this fixture builds.
    int saveDelayMs = 1000;

    // Nothing listens on port 1: a window that never reaches a server by accident.
    ClientEnvironment environment(quint16 port = 1, int timeOut = Timings::kWaitMs,
                                  const QByteArray& host = "127.0.0.1") {
        ClientEnvironment env(interfaces, resolver, autostart, desktop, network);
        env.updateHost = host;
        env.port = port;
        env.webHost = "www.velnor.example";
        env.timeOut = timeOut;
        env.saveDelayMs = saveDelayMs;
        return env;
    }
    // Builds the window on the program folder (which loads its options).
    Tfrm_client& open(quint16 port = 1, int timeOut = Timings::kWaitMs,
                      const QByteArray& host = "127.0.0.1") {
        return open(environment(port, timeOut, host));
    }
    Tfrm_client& open(const ClientEnvironment& env) {
        window.reset();
        window = std::make_unique<Tfrm_client>(env, folder.appDir());
        return *window;
    }
};
