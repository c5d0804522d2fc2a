// The factories that make the instrument's platform parameters: identifier, name, range, value
// texts in both directions and the factory default, fixed in one call.
#pragma once

#include "params/factories/WithFactory.h"

#include <memory>
#include <optional>

namespace halvek::params
{
using Toggle = WithFactory<juce::AudioParameterBool>;
using Float = WithFactory<juce::AudioParameterFloat>;
using Choice = WithFactory<juce::AudioParameterChoice>;

// An on/off switch shown as offText / onText. Typed text is on when it equals onText (any case)
// or reads as a number of at least 0.5.
std::unique_ptr<Toggle> toggle (const juce::String& id, const juce::String& name, bool defaultValue,
                                const juce::String& offText, const juce::String& onText,
                                std::optional<bool> factoryDefault = std::nullopt);

// A float shown with `decimals` decimals (an integer for 0 or fewer) and " unit". A range
// without an interval steps by 10^-decimals. factoryDefault is a plain value.
std::unique_ptr<Float> makeFloat (const juce::String& id, const juce::String& name,
                                  juce::NormalisableRange<float> range, float defaultValue,
                                  const juce::String& unit, int decimals,
                                  std::optional<float> factoryDefault = std::nullopt);

// A list of choices shown by their own strings; the factory default index is clamped into the list.
std::unique_ptr<Choice> choice (const juce::String& id, const juce::String& name, const juce::StringArray& choices,
                                int defaultIndex, std::optional<int> factoryDefault = std::nullopt);
} // namespace halvek::params

namespace halvek::drums
{
// A level in dB from -60 (shown as "-inf") up to maxDb, in steps of 0.1 dB.
std::unique_ptr<juce::AudioParameterFloat> levelParameter (const juce::String& id, const juce::String& name,
                                                           float maxDb, float defaultDb);
} // namespace halvek::drums
