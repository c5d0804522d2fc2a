// The order in which preset files and folders are listed: natural order ignoring case, digit runs
// compared by their value ("Kit 2" before "Kit 10").
#pragma once

#include <juce_core/juce_core.h>

namespace halvek
{
struct PresetFileOrder
{
    // Negative, zero or positive like a three-way comparison of the two names.
    static int compare (const juce::String& a, const juce::String& b);
    // For juce::Array<juce::File>::sort: compares the file names.
    static int compareElements (const juce::File& a, const juce::File& b);
};
} // namespace halvek
