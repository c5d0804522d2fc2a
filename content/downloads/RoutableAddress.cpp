/*
 * Judges whether the computer is online by testing its own addresses one at a time, by leading
 * bytes or text, until one passes.
 */
#include "content/downloads/RoutableAddress.h"

namespace kiru
{
bool isRoutableAddress (const juce::IPAddress& address)
{
    if (address.isNull() || address == juce::IPAddress::local (false) ||
        address == juce::IPAddress::local (true))
        return false;
    if (!address.isIPv6)
    {
        const auto first = address.address[0], second = address.address[1];
        return first != 127 && !(first == 169 && second == 254) && (first & 0xf0) != 0xe0;
    }
    const auto text = address.toString().toLowerCase();
    return !text.startsWith ("fe80:") && !text.startsWith ("ff");
}

bool anyRoutable (const juce::Array<juce::IPAddress>& addresses)
{
    for (const auto& address : addresses)
        if (isRoutableAddress (address))
            return true;
    return false;
}

bool computerIsOnline()
{
    return anyRoutable (juce::IPAddress::getAllAddresses (true));
}
} // namespace kiru
