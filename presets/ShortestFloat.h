// The shortest decimal text that reads back as the same 32-bit float, for numbers written into
// preset files (0.5 is written as "0.5", not as its double expansion).
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace halvek
{
// The value as a 32-bit float written with the fewest significant digits (1 to 9) that read back
// exactly, independent of the locale; nothing for a value that is not finite.
std::optional<juce::String> shortestFloat (double value);
} // namespace halvek
