// The text form of one diagnostics line: local time to the millisecond, two blanks, the message.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek
{
// Milliseconds since 1970 of an event stamped with the high-resolution counter, given the wall
// time and the counter taken together at one moment. The difference is truncated, never rounded.
juce::int64 logWallTime (juce::int64 startWallMs, double startCounterMs, double eventCounterMs);

// "%Y-%m-%d %H:%M:%S" in local time, ".%03d" milliseconds, two blanks, then the text (UTF-8; a
// character cut at the end of a shortened text is dropped).
juce::String formatLogLine (juce::int64 wallMs, const char* text);
} // namespace halvek
