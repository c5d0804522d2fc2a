// Whether this computer can reach the internet, judged from its own network addresses: a
// failed request on a computer with no routable address is "offline", not a name or connection
// failure. Pure functions of the addresses; any thread.
#pragma once

#include <juce_core/juce_core.h>

namespace kiru
{
// False for the null address, loopback (127/8, ::1), IPv4 link-local (169.254/16) and multicast
// (224/4), IPv6 link-local (fe80:) and multicast (ff); true for everything else, private ranges
// included.
bool isRoutableAddress (const juce::IPAddress& address);

// Some address of the list passes isRoutableAddress.
bool anyRoutable (const juce::Array<juce::IPAddress>& addresses);

// anyRoutable of this computer's addresses, IPv4 and IPv6.
bool computerIsOnline();
} // namespace kiru
