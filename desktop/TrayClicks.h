// Turns the tray icon's clicks into restores. On our XEmbed icon, which gets the raw
// clicks, a double click restores: a Trigger then a DoubleClick, or two presses of
// one button within the double-click interval. A StatusNotifierItem host sends
// Activate for the user's primary click, which restores at once, as every tray
// program of those desktops does; a host that reports a double click as two
// activations restores once.
#pragma once

#include <cstdint>

class TrayClicks {
public:
    enum class Kind { Trigger, DoubleClick, Context, Middle, Activate, Other };

    explicit TrayClicks(int intervalMs) : m_intervalMs(intervalMs) {}
    // True when this activation restores: a host's Activate, or the end of a double
    // click; no pair counts twice.
    bool activated(Kind kind, std::int64_t nowMs);

private:
    int m_intervalMs;
    bool m_pending = false;
    Kind m_pendingKind = Kind::Other;
    std::int64_t m_pendingAt = 0;
    bool m_activated = false; // a host's Activate came, at m_activatedAt
    std::int64_t m_activatedAt = 0;
};
