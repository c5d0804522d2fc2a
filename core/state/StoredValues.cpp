// Conversions and comparisons for values read from stored or outside trees.
#include "core/state/StoredValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace halvek
{
// Turns stored numbers of any size into ints without leaving the int range, and compares whole
// trees in depth. The tree form of storedInt looks up the property and hands it to the value form.
// sameTree walks two trees together and leaves each property to sameValue, which handles pairs of
// binary values and arrays itself and passes other matching kinds to JUCE.
int storedInt (const juce::var& value, int fallback)
{
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();
    // An int64 of 5000000000 becomes 2147483647 here instead of wrapping to an unrelated number.
    if (value.isInt64())
        return (int) std::clamp ((juce::int64) value, (juce::int64) lowest, (juce::int64) highest);
    if (! value.isDouble())
        return (int) value;

    const double d = value;
    // Tested before the clamp: NaN compares false with both limits, so it would pass through
    // unchanged into an undefined cast.
    if (std::isnan (d))
        return fallback;
    return (int) std::clamp (d, (double) lowest, (double) highest);
}

int storedInt (const juce::ValueTree& tree, const juce::Identifier& id, int fallback)
{
    const auto* value = tree.getPropertyPointer (id);
    return value != nullptr ? storedInt (*value, fallback) : fallback;
}

namespace
{
bool sameValue (const juce::var& a, const juce::var& b)
{
    if (a.isBinaryData() && b.isBinaryData())
    {
        const auto* x = a.getBinaryData();
        const auto* y = b.getBinaryData();
        return x->getSize() == y->getSize()
               && (x->getSize() == 0 || std::memcmp (x->getData(), y->getData(), x->getSize()) == 0);
    }
    if (a.isArray() && b.isArray())
    {
        const auto* x = a.getArray();
        const auto* y = b.getArray();
        if (x->size() != y->size())
            return false;
        for (int i = 0; i < x->size(); ++i)
            if (! sameValue (x->getReference (i), y->getReference (i)))
                return false;
        return true;
    }
    if (a.isBinaryData() != b.isBinaryData() || a.isArray() != b.isArray())
        return false;
    return a.equals (b);
}
} // namespace

bool sameTree (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (! a.isValid())
        return true;
    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties()
        || a.getNumChildren() != b.getNumChildren())
        return false;

    // Names are unique within a tree, so with equal counts it is enough to find each name of a in
    // b. Property order does not matter, while children are compared by position.
    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        const auto* other = b.getPropertyPointer (name);
        if (other == nullptr || ! sameValue (a.getProperty (name), *other))
            return false;
    }
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (! sameTree (a.getChild (i), b.getChild (i)))
            return false;
    return true;
}
} // namespace halvek
