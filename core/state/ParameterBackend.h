// The bridge through which the state stores and applies the values of the processor's parameters.
#pragma once

#include "core/state/Traits.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

namespace halvek::detail
{
class ParameterBackend
{
public:
    virtual ~ParameterBackend() = default;

    // The stored form of every non-transient parameter: a "PARAMS" tree of "PARAM" {id, value}.
    virtual juce::ValueTree snapshot() = 0;
    // Sets every non-transient parameter from a stored tree; missing ones return to default.
    virtual void apply (const juce::ValueTree& stored) = 0;
    virtual juce::RangedAudioParameter* find (const juce::String& id) = 0;
    // Sets one parameter from a stored value; false when no non-transient parameter has the id.
    virtual bool set (const juce::String& id, const juce::var& stored) = 0;
    virtual float plainValueOf (const juce::String& id, const juce::var& stored) = 0;
    // Calls back with every parameter, its declared traits and its normalised factory default.
    virtual void forEach (const std::function<void (juce::RangedAudioParameter&, std::optional<Traits>,
                                                     std::optional<float>)>& callback) = 0;
    // The value of every non-transient parameter, always in the same order: two fills that are
    // equal mean that no such parameter moved in between. `values` keeps its capacity, so a fill
    // allocates nothing once it has its size.
    virtual void fillValues (std::vector<float>& values) = 0;
};
} // namespace halvek::detail
