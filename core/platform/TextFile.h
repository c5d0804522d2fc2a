// Reads a whole text file that came from outside (configuration, notices): only a regular file,
// only up to a size cap, and only valid UTF-8, since JUCE's strings trust their bytes.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace halvek::platform
{
// The file's text, or nothing when it is missing, not a regular file, larger than maxBytes,
// unreadable or not UTF-8.
std::optional<juce::String> readTextFile (const juce::File& file, juce::int64 maxBytes);
} // namespace halvek::platform
