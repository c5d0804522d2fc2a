// The few top-level keys of a kit description that the processor applies itself after a load
// (start preset, return offsets, fallbacks, key colours), read without the full kit reader.
#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace halvek::drums
{
/** The keys copied, in this order, when the description has them. */
inline constexpr const char* kitDescriptionFieldKeys[] = { "startPreset", "returns", "fallbacks",
                                                           "fallbackTriggers", "keyColours" };

/** An object holding a copy of each of those keys that the kit file's description has, values as
    juce::JSON parsed them. The file may be a plain description, a packed kit container or a
    container entry, sealed or not. Never fails: an unreadable, sealed-without-key, malformed or
    non-object description (and a path that is not absolute) gives an empty object. */
juce::var readKitDescriptionFields (const std::string& kitPath);

/** The same for description bytes already in memory. Bytes that are not valid UTF-8, and texts
    nested deeper than maxKitFieldsNesting, give an empty object: JUCE's text classes would read
    past the end of a broken sequence, and its JSON parser recurses once per level. */
juce::var kitDescriptionFields (std::string_view utf8);

inline constexpr int maxKitFieldsNesting = 256;
} // namespace halvek::drums
