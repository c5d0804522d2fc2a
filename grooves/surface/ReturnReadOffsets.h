// The "readOffsetDb" of each return of a kit description, by return id: the amount added to a
// return's volume when its text is shown.
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace halvek::drums
{
/** For every element of the "returns" list that is an object with a finite numeric "readOffsetDb",
    its "id" maps to that number; anything else in the list is passed over. */
std::map<std::string, float> returnReadOffsetsOf (const juce::var& returns);
} // namespace halvek::drums
