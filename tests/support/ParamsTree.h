// A "PARAMS" tree of "PARAM" entries with "id" and "value", as the state stores parameters, built
// from any list of (id, value) pairs: fixtures and seed generators write sessions and presets with it.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace halvek::test
{
template <typename Pairs> juce::ValueTree paramsTree (const Pairs& pairs)
{
    juce::ValueTree tree ("PARAMS");
    for (const auto& [id, value] : pairs)
    {
        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", id, nullptr);
        entry.setProperty ("value", value, nullptr);
        tree.appendChild (entry, nullptr);
    }
    return tree;
}
} // namespace halvek::test
