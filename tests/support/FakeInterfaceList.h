// An interface list that tests fill; nothing means a failed request.
#pragma once

#include "update/InterfaceList.h"

#include <arpa/inet.h>

class FakeInterfaceList : public InterfaceList {
public:
    std::optional<std::vector<InterfaceEntry>> list;
    int calls = 0;

    std::optional<std::vector<InterfaceEntry>> entries() override {
        ++calls;
        return list;
    }

    static InterfaceEntry entry(const char* dotted, bool loopback = false) {
        in_addr a{};
        inet_pton(AF_INET, dotted, &a);
        return {loopback, a.s_addr};
    }
};
