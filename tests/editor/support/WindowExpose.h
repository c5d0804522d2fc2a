// A part of a desktop window reported as uncovered, as the X server reports it to a window without
// backing store (the test display keeps every window's contents, so none comes by itself).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek::test
{
// Sends an Expose event for `area` (the window's pixels) to the component's window on the display
// JUCE opened (DISPLAY); false when there is no window or no display.
bool sendExpose (juce::Component& window, juce::Rectangle<int> area);
} // namespace halvek::test
