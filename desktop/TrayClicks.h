// Turns the tray icon's activations into double clicks. XEmbed trays report a left
// double click as a Trigger then a DoubleClick; StatusNotifierItem hosts report only
// single activations, so two within the double-click interval count there.
#pragma once

#include <QtGlobal>

class TrayClicks {
public:
    enum class Kind { Trigger, DoubleClick, Context, Middle, Other };

    explicit TrayClicks(int intervalMs) : m_intervalMs(intervalMs) {}
    // True when this activation completes a double click; no pair counts twice.
    bool activated(Kind kind, qint64 nowMs);

private:
    int m_intervalMs;
    bool m_pending = false;
    Kind m_pendingKind = Kind::Other;
    qint64 m_pendingAt = 0;
};
