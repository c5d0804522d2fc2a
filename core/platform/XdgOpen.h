// Starts xdg-open on one argument, as one entry of an argument list: never through a shell, so no
// character of the argument can change the command. The callers check what they hand over.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek::platform
{
// False when xdg-open could not be started. Message thread.
bool xdgOpen (const juce::String& argument);
} // namespace halvek::platform
