#include "InterfaceList.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

std::optional<std::vector<InterfaceEntry>> SystemInterfaceList::entries() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::vector<InterfaceEntry> result;
    bool tooMany = false;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        if (int(result.size()) == kMaxEntries) {
            tooMany = true;
            break;
        }
        InterfaceEntry e;
        e.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        e.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        result.push_back(e);
    }
    freeifaddrs(list);
    if (tooMany)
        return std::nullopt;
    return result;
}

QString localAddressText(const InterfaceEntry& entry) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = entry.address;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return QStringLiteral("Local: ") + QLatin1String(text);
}
