// Keeps mouse clicks from moving the keyboard focus inside a component tree.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
// Every component of the tree (the root included) except text editors stops taking the keyboard
// focus when it is clicked.
void disableClickFocus (juce::Component& root);
} // namespace halvek
