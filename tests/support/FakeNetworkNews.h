// Network news that a test sends: the window's answers are counted, nothing here
// watches the kernel or a bus.
#pragma once

#include "network/NetworkNews.h"

#include <QPointer>

class FakeNetworkNews : public NetworkNews {
public:
    using NetworkNews::NetworkNews;
    void exchangeStarted() override { ++started; }
    void exchangeEnded() override { ++ended; }
    // News of a change: whether the window started a cycle for it.
    bool change() { return answered = askForCycle(); }
    bool answered = false;
    int started = 0;
    int ended = 0;
};

class FakeNetworkSource : public NetworkNewsSource {
public:
    NetworkNews* follow(int, int, QObject* parent) override {
        news = new FakeNetworkNews(parent);
        return news;
    }
    QPointer<FakeNetworkNews> news;
};
