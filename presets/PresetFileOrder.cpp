// Natural, case-blind ordering of preset file names.
#include "presets/PresetFileOrder.h"

namespace halvek
{
int PresetFileOrder::compare (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false);
}

int PresetFileOrder::compareElements (const juce::File& a, const juce::File& b)
{
    return compare (a.getFileName(), b.getFileName());
}
} // namespace halvek
