// The visible part of one filmstrip frame, which value popups point at instead of the frame's
// transparent margins.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace halvek::drums::skin
{
// The bounds of the pixels of frame `frame` (clamped to 0..frames-1) whose alpha is above 64,
// relative to the frame and divided by the artwork scale (artwork pixels per canvas unit). A
// frame without such pixels gives the whole frame; an invalid image gives an empty rectangle.
juce::Rectangle<float> frameInkBounds (const juce::Image& image, int frames, int frame, int artScale);
} // namespace halvek::drums::skin
