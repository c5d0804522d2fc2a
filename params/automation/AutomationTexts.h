// The value texts an automation parameter shows while it is bound: the mixer value's own text for
// a normalised value, and the reading of a typed text back into a normalised value.
#pragma once

#include "params/ids/MixerIds.h"
#include "params/stateids/MixerValueText.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace halvek::drums
{
/** Normalised value to the mixer value's text, through the range without snapping. The function
    owns copies of what it reads, so the host may call it on any thread. */
std::function<juce::String (float)> automationValueText (const mixer::ParameterAddress& address,
                                                         const juce::NormalisableRange<float>& range,
                                                         const MixerTextContext& context);

/** A typed text to a normalised value: its number, clamped to the range, normalised and clamped
    to 0..1. */
std::function<float (const juce::String&)> automationTextValue (const juce::NormalisableRange<float>& range);

/** The number in a typed text after dropping every character but "-0123456789."; 0 when nothing
    readable is left. */
float readAutomationNumber (const juce::String& text);
} // namespace halvek::drums
