// Preset identifiers and the top folder of a listed preset.
#include "presets/PresetId.h"

namespace halvek
{
// Converts preset ids to and from text and finds the kit folder of a row. Text without a known
// prefix becomes the empty user id, so parsing has no failure result.
PresetId PresetId::parse (const juce::String& text)
{
    // Only the first ":" separates, so later ones stay in the path: "factory:a:b" has the path
    // "a:b".
    if (text.startsWith ("factory:"))
        return {factory, text.fromFirstOccurrenceOf (":", false, false)};
    if (text.startsWith ("user:"))
        return {user, text.fromFirstOccurrenceOf (":", false, false)};
    return {user, {}};
}

juce::String PresetId::toText() const
{
    return (kind == user ? "user:" : "factory:") + path;
}

juce::String presetTopFolder (const PresetInfo& row)
{
    // Factory folders begin with the source name, user folders do not. "Core/Kick/Main" in a
    // factory row and "Kick/Main" in a user row both give "Kick"; a factory row in "Core" itself
    // gives an empty text.
    const auto below = row.id.kind == PresetId::factory
                           ? (row.folder.contains ("/") ? row.folder.fromFirstOccurrenceOf ("/", false, false)
                                                        : juce::String())
                           : row.folder;
    return below.upToFirstOccurrenceOf ("/", false, false);
}
} // namespace halvek
