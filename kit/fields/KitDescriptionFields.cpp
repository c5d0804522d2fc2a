// Reading the processor-level keys of a kit description.
#include "kit/fields/KitDescriptionFields.h"

#include "core/platform/TextFile.h"
#include "kit/text/JsonIntegers.h"
#include "kit/text/JsonKeys.h"
#include "kit/text/JsonMembers.h"
#include "kit/text/JsonNesting.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>

namespace halvek::drums
{
juce::var kitDescriptionFields (std::string_view utf8)
{
    auto* fields = new juce::DynamicObject();
    const juce::var result (fields);

    // Larger texts are refused by the kit text reader before they get here.
    if (utf8.size() > static_cast<std::size_t> (std::numeric_limits<int>::max())
        || ! juce::CharPointer_UTF8::isValidString (utf8.data(), static_cast<int> (utf8.size())))
        return result;

    // juce::JSON parses recursively and reads integer parts into an unbounded 64-bit sum, so deep
    // texts and over-long integers are refused first; the scans look at the characters as JUCE
    // decodes them.
    const auto descriptionText = juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    const auto projected = platform::asciiProjection (descriptionText);
    if (! sampler::jsonNestsWithin (projected, maxKitFieldsNesting) || ! sampler::jsonIntegersFit (projected)
        || ! sampler::jsonKeysWithin (projected))
        return result;

    const auto parsed = juce::JSON::parse (descriptionText);
    const auto* description = parsed.getDynamicObject();
    if (description == nullptr)
        return result;

    for (const auto* key : kitDescriptionFieldKeys)
        if (description->hasProperty (key))
            fields->setProperty (key, description->getProperty (key));

    return result;
}

juce::var kitDescriptionFieldsOfValidJson (std::string_view json)
{
    // The members named by a key, and any whose key has an escape (it may spell one), in their
    // order: juce::JSON reads them as it would in the whole text, and a repeated key's last value
    // wins as it would there.
    std::string members = "{";
    for (const auto& member : sampler::topLevelMembers (json))
    {
        const bool wanted = member.key.find ('\\') != std::string_view::npos
                            || std::any_of (std::begin (kitDescriptionFieldKeys), std::end (kitDescriptionFieldKeys),
                                            [&] (const char* key) { return member.key == key; });
        if (! wanted)
            continue;
        if (members.size() > 1)
            members += ',';
        members.append ("\"").append (member.key).append ("\":").append (member.value);
    }
    members += '}';
    return kitDescriptionFields (members);
}
} // namespace halvek::drums
