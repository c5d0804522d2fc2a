// Shows a folder in the desktop's file manager.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek::platform
{
// Creates the folder if it is missing and opens it (or, when it cannot be made, its nearest
// existing parent) with xdg-open. The path goes as one argument of an argument list, never
// through a shell, so no character in it can change the command. Message thread.
void openFolder (const juce::File& folder);
} // namespace halvek::platform
