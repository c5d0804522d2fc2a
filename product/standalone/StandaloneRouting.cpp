// The routing record and the channel-list reader.
#include "product/standalone/StandaloneRouting.h"

namespace halvek
{
StandaloneRouting& standaloneRouting()
{
    static StandaloneRouting routing;
    return routing;
}

juce::BigInteger parseChannelList (const juce::String& text)
{
    juce::BigInteger bits;
    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
    {
        const auto trimmed = token.trim();
        if (trimmed.isEmpty())
            continue;
        // Leading digits after an optional sign: "3x" is 3, "x" is 0, "-3" is negative and sets
        // nothing. A huge number is refused rather than growing the bit set to its size.
        auto text = trimmed;
        const bool negative = text.startsWithChar ('-');
        if (negative || text.startsWithChar ('+'))
            text = text.substring (1);
        int value = 0;
        for (const auto c : text)
        {
            if (c < '0' || c > '9')
                break;
            value = value * 10 + (int) (c - '0');
            if (value > 4095)
            {
                value = -1;
                break;
            }
        }
        if (value >= 0 && !(negative && value > 0))
            bits.setBit (value);
    }
    return bits;
}
} // namespace halvek
