// The hooks by which UI automation finds and compares components: the "test-id" property and the
// volatile areas of a component whose pixels change from run to run.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace halvek
{
// Sets the "test-id" property and, when the component has no component ID, the ID too (an
// existing ID is never replaced).
void setTestId (juce::Component& component, const juce::String& id);
// The "test-id" property; empty when none.
juce::String testId (const juce::Component& component);
} // namespace halvek

namespace halvek::testing
{
// Stores the rectangles (component coordinates) under "halvek.parity.volatile" as strings
// "x y w h"; an empty list removes the property.
void markVolatile (juce::Component& component, const std::vector<juce::Rectangle<int>>& areas);
} // namespace halvek::testing
