// Read offsets of a kit description's returns.
#include "grooves/surface/ReturnReadOffsets.h"

#include <cmath>

namespace halvek::drums
{
// Builds the map in one pass that drops an unusable element and goes on, so one bad entry doesn't
// cost the others their offsets.
std::map<std::string, float> returnReadOffsetsOf (const juce::var& returns)
{
    std::map<std::string, float> offsets;
    const auto* list = returns.getArray();
    if (list == nullptr)
        return offsets;

    for (const auto& entry : *list)
    {
        const auto* object = entry.getDynamicObject();
        if (object == nullptr || !object->hasProperty ("readOffsetDb"))
            continue;

        const auto& offset = object->getProperty ("readOffsetDb");
        // A number written as text, or a bool, is skipped and not converted.
        if (!(offset.isInt() || offset.isInt64() || offset.isDouble()))
            continue;
        const auto value = static_cast<double> (offset);
        if (!std::isfinite (value))
            continue;

        // A repeated id keeps the last offset; an entry without an id lands under the empty
        // string.
        offsets[object->getProperty ("id").toString().toStdString()] = static_cast<float> (value);
    }
    return offsets;
}
} // namespace halvek::drums
