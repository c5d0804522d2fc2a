/*
 * Judges a web address by its text alone and hands it to xdg-open only when each part passes. What
 * follows the scheme is cut at the first "/", "?" or "#" into an authority and a tail; the
 * authority gives up its port and must leave a well-formed host, and the tail is checked character
 * by character. No state is kept and nothing is rewritten: the address goes out as it came in.
 */
#include "core/platform/OpenAddress.h"

#include "core/platform/XdgOpen.h"

namespace halvek::platform
{
namespace
{
bool isHostCharacter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool isHex (juce::juce_wchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// RFC 3986's unreserved and reserved characters; "%" is checked apart.
bool isAddressCharacter (juce::juce_wchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return juce::String ("-._~:/?#[]@!$&'()*+,;=").containsChar (c);
}

bool isWellFormedHost (const juce::String& host)
{
    if (host.startsWithChar ('['))
        return host.endsWithChar (']') && host.length() > 2 &&
               host.substring (1, host.length() - 1).containsOnly ("0123456789abcdefABCDEF:.");
    if (host.isEmpty() || host.startsWithChar ('.') || host.startsWithChar ('-') || host.contains (".."))
        return false;
    for (auto c : host)
        if (!isHostCharacter (c))
            return false;
    return true;
}
} // namespace

bool isOpenableWebAddress (const juce::String& address)
{
    const juce::String scheme ("https://");
    if (!address.startsWith (scheme) || address.length() > 2048)
        return false;
    const auto rest = address.substring (scheme.length());
    const int end = rest.indexOfAnyOf ("/?#");
    const auto authority = end < 0 ? rest : rest.substring (0, end);
    const auto tail = end < 0 ? juce::String() : rest.substring (end);
    // No login part: "https://bank.example@elsewhere.example/" must not open elsewhere.
    if (authority.containsChar ('@'))
        return false;
    auto host = authority;
    const int colon = authority.lastIndexOfChar (':');
    // In "[::1]" the last colon is inside the brackets, so ":1]" is no port; "[::1]:8080" gives
    // port 8080 and host "[::1]".
    if (colon >= 0 && !authority.substring (colon).contains ("]"))
    {
        const auto port = authority.substring (colon + 1);
        // The limit of five digits keeps getIntValue within an int: "655360" fails by its length,
        // "65536" by its value.
        if (port.isEmpty() || port.length() > 5 || !port.containsOnly ("0123456789") ||
            port.getIntValue() > 65535)
            return false;
        host = authority.substring (0, colon);
    }
    if (!isWellFormedHost (host))
        return false;
    for (int i = 0; i < tail.length(); ++i)
    {
        const auto c = tail[i];
        if (c == '%')
        {
            // In "/a%2" the "%" is at 2 and the length is 4, so the cut-off escape is refused.
            if (i + 2 >= tail.length() || !isHex (tail[i + 1]) || !isHex (tail[i + 2]))
                return false;
            i += 2;
        }
        else if (!isAddressCharacter (c))
            return false;
    }
    return true;
}

bool openWebAddress (const juce::String& address)
{
    return isOpenableWebAddress (address) && xdgOpen (address);
}
} // namespace halvek::platform
