// The "test-id" property by which UI automation finds a component.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
// Sets the "test-id" property and, when the component has no name, its name too.
void setTestId (juce::Component& component, const juce::String& id);
// The "test-id" property; empty when none.
juce::String testId (const juce::Component& component);
} // namespace halvek
