// The machine's IPv4 interface entries, in the system's order. A seam: tests give
// their own list.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

struct InterfaceEntry {
    bool loopback = false;
    quint32 address = 0; // network byte order, first octet first
    bool up = true;      // the interface is up

    bool operator==(const InterfaceEntry&) const = default;
};

class InterfaceList {
public:
    static constexpr int kMaxEntries = 10;

    virtual ~InterfaceList() = default;
    // Nothing when the request fails, also when the system lists more than kMaxEntries.
    virtual std::optional<std::vector<InterfaceEntry>> entries() = 0;
};

// Every IPv4 entry that getifaddrs() reports, in its order, unbounded: the one walk
// of the system's list, for the interface list and the address watch. Nothing when
// the request fails.
std::optional<std::vector<InterfaceEntry>> systemInterfaceEntries();

// The entries that getifaddrs() reports.
class SystemInterfaceList : public InterfaceList {
public:
    std::optional<std::vector<InterfaceEntry>> entries() override;
};

// "Local: " and the entry's address in dotted-decimal form.
QString localAddressText(const InterfaceEntry& entry);
