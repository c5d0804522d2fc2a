// Feeds arbitrary bytes to the reading of "config.xml" and "notices.xml": the plain-form scan
// decides, and whatever it passes JUCE's parser must read to an end, nested no deeper than the
// scan allowed.
#include "core/platform/XmlTreeFile.h"

#include <cstddef>
#include <cstdint>

namespace
{
int depthOf (const juce::XmlElement& element)
{
    int deepest = 0;
    for (const auto* child : element.getChildIterator())
        deepest = std::max (deepest, depthOf (*child));
    return deepest + 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const char*> (data);
    if (size > (1u << 20) || !juce::CharPointer_UTF8::isValidString (bytes, (int)size))
        return 0;
    const auto text = juce::String::fromUTF8 (bytes, (int)size);
    // A small limit, so that inputs reach it. The tree has one level more than the parse's
    // recursion: the empty elements and texts inside the deepest element with content.
    constexpr int limit = 4;
    if (const auto xml = halvek::platform::parseXmlWithin (text, limit))
    {
        if (depthOf (*xml) > limit + 1)
            __builtin_trap();
        (void)juce::ValueTree::fromXml (*xml);
    }
    return 0;
}
