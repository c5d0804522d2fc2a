// The routing record and the channel-list reader.
#include "product/standalone/StandaloneRouting.h"

#include "settings/audio/ChannelList.h"

namespace halvek
{
StandaloneRouting& standaloneRouting()
{
    static StandaloneRouting routing;
    return routing;
}

juce::BigInteger parseChannelList (const juce::String& text)
{
    return channelsFromText (text);
}
} // namespace halvek
