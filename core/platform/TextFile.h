// Reads a whole text file that came from outside (configuration, notices): only a regular file,
// only up to a size cap, and only valid UTF-8, since JUCE's strings trust their bytes.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace halvek::platform
{
// The file's text, or nothing when it is missing, not a regular file, larger than maxBytes,
// unreadable or not UTF-8.
std::optional<juce::String> readTextFile (const juce::File& file, juce::int64 maxBytes);

// The characters of the text as JUCE's parsers read them, one byte each: ASCII as it is, any
// other character as 0x80. JUCE decodes overlong UTF-8 forms ("\xc0\xbc" is '<'), so a scan for
// syntax characters in front of its parsers must look at these, not at the stored bytes.
std::string asciiProjection (const juce::String& text);
} // namespace halvek::platform
