#include "network/ResumeFilter.h"

void ResumeFilter::ownerAnswered(const std::string& owner) {
    // Only unique names own a name; anything else is no answer worth trusting.
    m_owner = owner.starts_with(':') ? owner : std::string();
}

void ResumeFilter::ownerChanged(const std::string& sender, const std::string& name,
                                const std::string& newOwner) {
    // A peer may send a signal of this name too; only the bus itself speaks for names.
    if (sender != kBus || name != kLoginManager)
        return;
    ownerAnswered(newOwner);
}

bool ResumeFilter::resumed(const std::string& sender, bool sleeping) const {
    return !sleeping && !m_owner.empty() && sender == m_owner;
}
