// What the state-id layer needs from the mixer host: its kit link, the effective value of a mixer
// parameter, the undoable write, and the names of the output choices.
#pragma once

#include "kit/record/KitDescription.h"
#include "params/ids/MixerIds.h"

#include <juce_core/juce_core.h>

namespace halvek::drums
{
class MixerValueStore
{
public:
    virtual ~MixerValueStore() = default;

    /** The mixer host's view of the current kit description; null without a kit. */
    virtual const sampler::KitDescription* linkedKit() const = 0;

    /** The effective plain value of a mixer parameter (solo membership, output routing, the stored
        mix value, else the kit's default). */
    virtual float value (const mixer::ParameterAddress& address, const sampler::KitDescription* kit) const = 0;

    /** Snaps, clamps and stores the value as one undo step with that label, and publishes it. */
    virtual void setValue (const mixer::ParameterAddress& address, const juce::String& undoLabel, float value) = 0;

    /** The names of the output choices (index = the "output" value): of the master when `master`,
        else of buses and returns. */
    virtual juce::StringArray outputChoiceNames (bool master) const = 0;
};
} // namespace halvek::drums
