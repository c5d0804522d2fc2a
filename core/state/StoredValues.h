// Reading values that come from stored or outside trees: numbers of any size and trees with
// binary properties, without undefined conversions or comparisons.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace halvek
{
// A stored value as an int: a number out of the int range takes the nearest end (a plain cast of a
// double would be undefined, of an int64 would wrap) and NaN reads as the fallback. Other types
// convert as JUCE converts them.
int storedInt (const juce::var& value, int fallback = 0);

// A property of a tree as an int, read with storedInt (the fallback when the property is absent).
int storedInt (const juce::ValueTree& tree, const juce::Identifier& id, int fallback);

// Whether two trees hold the same types, properties and children (invalid trees are the same as
// each other only). Unlike ValueTree::isEquivalentTo, empty binary values compare without
// handing null pointers to memcmp.
bool sameTree (const juce::ValueTree& a, const juce::ValueTree& b);
} // namespace halvek
