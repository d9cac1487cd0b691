/*
 * From 1000 capped at 60000, repeated refusals give 1000, 2000, 4000 and so on to 32000, then
 * 60000.
 */
#include "network/BusRetry.h"

#include <algorithm>

int BusRetry::after(Try outcome) {
    if (outcome == Try::Listened)
        m_next = m_first;
    const int pause = m_next;
    m_next = std::min(m_next * 2, m_longest);
    return pause;
}
