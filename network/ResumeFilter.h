// Which of the system bus's messages count as a resume from suspend: only the
// login manager's own PrepareForSleep(false). Any peer may send a signal of that
// name, to everyone or to us alone, so its sender must be the connection that owns
// the login manager's name now; the owner is learnt from the bus's answer to
// GetNameOwner and followed through the bus's own NameOwnerChanged. No bus in here:
// the listener feeds it what arrived, in the order it arrived.
#pragma once

#include <string>

class ResumeFilter {
public:
    static constexpr const char* kLoginManager = "org.freedesktop.login1";
    static constexpr const char* kBus = "org.freedesktop.DBus";

    // The bus answered GetNameOwner: `owner` is the unique name, empty when none owns it.
    void ownerAnswered(const std::string& owner);
    // A NameOwnerChanged(name, old, new) arrived from `sender`.
    void ownerChanged(const std::string& sender, const std::string& name,
                      const std::string& newOwner);
    // A PrepareForSleep(sleeping) arrived from `sender`: true when it is the login
    // manager telling that the machine has woken up.
    bool resumed(const std::string& sender, bool sleeping) const;

private:
    std::string m_owner; // unique name of the login manager, empty while unknown or none
};
