// The text field a number box opens over itself for typing a value.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace halvek::drums::skin
{
// Hides the box's typing field and deletes it on a later message: the field may be inside its own
// key or focus callback. Nothing once the box itself is gone.
void retireTypingField (juce::Component& box, std::unique_ptr<juce::TextEditor>& field);
} // namespace halvek::drums::skin
