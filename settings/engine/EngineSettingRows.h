// The row builders of the engine settings card over typed state fields.
#pragma once

#include "core/state/Field.h"
#include "settings/card/CardDescription.h"

namespace halvek::drums
{
// A choice whose index is the stored value, with "Make default" into the default field.
SettingsRow choiceRow (const juce::String& label, const juce::String& tipKey, juce::StringArray choices,
                       Field<int>& value, Field<int>& fallback);
// "Low", "Normal", "High" over a stored 1, 2 or 3 (anything below shows Low, anything above High).
SettingsRow qualityRow (const juce::String& label, const juce::String& tipKey, Field<int>& value,
                        Field<int>& fallback);
// A switch over a bool field.
SettingsRow toggleRow (const juce::String& label, const juce::String& tipKey, Field<bool>& value);
// Two choices over a bool field: `whenFalse` first, `whenTrue` second.
SettingsRow twoChoiceRow (const juce::String& label, const juce::String& tipKey,
                          const juce::String& whenFalse, const juce::String& whenTrue, Field<bool>& value);
// The quality index a stored value shows.
int qualityIndex (int stored);
} // namespace halvek::drums
