// The few top-level keys of a kit description that the processor applies itself after a load
// (start preset, return offsets, fallbacks, key colours), read with JUCE's JSON values.
#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace halvek::drums
{
/** The keys copied, in this order, when the description has them. */
inline constexpr const char* kitDescriptionFieldKeys[] = { "startPreset", "returns", "fallbacks",
                                                           "fallbackTriggers", "keyColours" };

/** An object holding a copy of each of those keys that the description text has, values as
    juce::JSON parsed them. Never fails: a malformed or non-object description gives an empty
    object, and so do bytes that are not valid UTF-8 and texts nested deeper than
    maxKitFieldsNesting (JUCE's text classes would read past the end of a broken sequence, and its
    JSON parser recurses once per level). */
juce::var kitDescriptionFields (std::string_view utf8);

/** kitDescriptionFields of a description text that a strict JSON parser has accepted (the kit
    reader's): only the top-level members that may hold the keys go through juce::JSON, so a large
    description is scanned, not parsed a second time. */
juce::var kitDescriptionFieldsOfValidJson (std::string_view json);

inline constexpr int maxKitFieldsNesting = 256;
} // namespace halvek::drums
