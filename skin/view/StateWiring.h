// What a skin control's bind names: a state of the kit surface, or one of the host's settings.
#pragma once

#include "grooves/surface/KitSurface.h"
#include "skin/model/Element.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string_view>

namespace halvek::drums::skin
{
// The host parameter id a "setting:" bind names; empty for anything else.
juce::String settingParameterId (std::string_view id);

// A button whose image follows an insert slot's state: the view handles its drags and bypass clicks.
bool isInsertSlotButton (const Element& element);

// A host parameter set to its value at a normalised position (clamped), in or outside a gesture.
void driveParameter (juce::ParameterAttachment& attachment, juce::RangedAudioParameter& parameter,
                     float normalised, bool inGesture);
} // namespace halvek::drums::skin
