// An autostart store in memory: it records what the window asked of it.
#pragma once

#include "errors/Exceptions.h"
#include "settings/AutostartStore.h"

#include <QStringList>

class FakeAutostartStore : public AutostartStore {
public:
    bool isAvailable = true;
    bool isSwitchedOff = false;
    bool failWrites = false;
    QByteArray entry;
    bool present = false;
    // "available", then "write" or "remove" for each apply.
    QStringList calls;

    bool available() override {
        calls << "available";
        return isAvailable;
    }
    bool switchedOff(const QByteArray&) override { return isSwitchedOff; }
    void apply(bool enabled, const QByteArray& appDir) override {
        calls << (enabled ? "write" : "remove");
        if (!enabled) {
            present = false;
            entry.clear();
            return;
        }
        if (failWrites)
            throw Exception(Autostart::failedToSetText());
        entry = Autostart::desktopEntry(appDir).value_or(QByteArray());
        present = true;
    }
};
