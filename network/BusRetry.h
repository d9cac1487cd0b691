// How long the resume listener waits before it tries its bus again: the first
// pause, doubled after every try that did not get as far as having its match rules
// in place (refused, gone, or refusing the rules), up to the longest; a connection
// whose rules were in place and that then went starts afresh. No clock, no bus: the
// pauses are a table in tests/tst_network.cpp.
#pragma once

class BusRetry {
public:
    enum class Try {
        Refused, // no connection, or the bus did not take us in
        NoRules, // taken in, but the match rules were refused or went unanswered
        Listened // the rules were in place: the bus was followed until it went
    };

    BusRetry(int firstMs, int longestMs)
        : m_first(firstMs), m_longest(longestMs), m_next(firstMs) {}

    // The pause after a try that ended so.
    int after(Try outcome);

private:
    int m_first;
    int m_longest;
    int m_next;
};
