// The JUCE-facing form of readKitText for callers that hold a juce::File.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek::drums
{
// The bytes of readKitText of the file's full path, or an empty block when it cannot be read.
juce::MemoryBlock readKitFileText (const juce::File& file);
}
