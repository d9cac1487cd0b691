// An autostart store in memory: it records what the window asked of it.
#pragma once

#include "AutostartStore.h"

#include <QStringList>

class FakeAutostartStore : public AutostartStore {
public:
    bool available = true;
    bool failWrites = false;
    QByteArray entry;
    bool present = false;
    QStringList calls;

    bool open() override {
        calls << "open";
        return available;
    }
    bool write(const QByteArray& content) override {
        calls << "write";
        if (failWrites)
            return false;
        entry = content;
        present = true;
        return true;
    }
    void remove() override {
        calls << "remove";
        present = false;
        entry.clear();
    }
};
