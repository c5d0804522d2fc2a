// Small geometry and marking helpers of element placement, shared with the value popups.
#pragma once

#include "skin/model/Element.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace halvek::drums::skin
{
// The size after the element's "scale" (products in single precision, ties to even) and its
// "height" (which replaces the height when above 0).
juce::Rectangle<int> scaledArtSize (juce::Rectangle<int> area, const Element& element);

// "horizontal": linear horizontal; "rotary": rotary dragged either way; anything else vertical.
juce::Slider::SliderStyle dragStyle (const std::string& drag);

// Marks the component as one that hardware controls and the host's parameter mapping skip.
void markNoControlSurface (juce::Component& component);
} // namespace halvek::drums::skin
