// What a test window needs around it: a program folder of its own, the fake
// interface list and the fake autostart store, and the environment that names them.
#pragma once

#include "Tfrm_client.h"
#include "support/FakeAutostartStore.h"
#include "support/FakeInterfaceList.h"

#include <QFile>
#include <QTemporaryDir>

struct WindowEnvironment {
    QTemporaryDir dir;
    FakeInterfaceList interfaces;
    FakeAutostartStore autostart;

    // The update host is the loopback fake at `port`.
    ClientEnvironment environment(quint16 port, int timeOut = 5000) {
        ClientEnvironment env;
        env.updateHost = "127.0.0.1";
        env.port = port;
        env.appDir = QFile::encodeName(dir.path() + '/');
        env.webHost = "www.velnor.example";
        env.timeOut = timeOut;
        env.interfaces = &interfaces;
        env.autostart = &autostart;
        return env;
    }
};
