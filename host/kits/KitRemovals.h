// The process-wide set of kit files under removal: while a file is listed, no kit host in the
// process loads, prepares or parks it. Any thread; the set has a lock of its own.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace halvek::drums
{
// True when the file of the path is listed; an empty path gives false.
bool isKitBeingRemoved (const std::string& path);
void markKitRemoval (const juce::File& file);
void unmarkKitRemoval (const juce::File& file);
} // namespace halvek::drums
