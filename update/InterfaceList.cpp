/*
 * Reads the system's interface addresses, reduces them to IPv4 entries and formats one for
 * display. The free function walks the list without a bound; the class method adds the limit on
 * top.
 */
#include "update/InterfaceList.h"

#include "texts/Texts.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

std::optional<std::vector<InterfaceEntry>> systemInterfaceEntries() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::vector<InterfaceEntry> result;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface may come without an address, so the null test must precede the family test.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        InterfaceEntry e;
        e.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        e.up = (a->ifa_flags & IFF_UP) != 0;
        e.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        result.push_back(e);
    }
    // The entries hold copied values, so they outlive the list.
    freeifaddrs(list);
    return result;
}

std::optional<std::vector<InterfaceEntry>> SystemInterfaceList::entries() {
    auto result = systemInterfaceEntries();
    // Ten entries pass; eleven give nothing, not a shortened list.
    if (result && int(result->size()) > kMaxEntries)
        return std::nullopt;
    return result;
}

QString localAddressText(const InterfaceEntry& entry) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = entry.address;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return QString::fromUtf8(Texts::kLocalPrefix) + QLatin1String(text);
}
