// Clicks that do not take the keyboard focus: every component of a tree except text editors.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
// The root included, depth first.
void disableClickFocus (juce::Component& root);
} // namespace halvek
