// The value text of a plain (not normalised) mixer value, as the automation parameters and the
// skin show it: "-3.5 dB", "<25", "75 %", "12.5 ms", "-1.25 st", "On".
#pragma once

#include "params/ids/MixerIds.h"

#include <juce_core/juce_core.h>

namespace halvek::drums
{
/** What the text of a mixer value depends on besides the value, taken from the kit surface and the
    mixer host when the text is made (and kept by texts that outlive the message thread's call). */
struct MixerTextContext
{
    /** The kit's "readOffsetDb" of the addressed return (return volumes only). */
    float returnReadOffsetDb = 0.0f;
    /** The output choice names for the address's scope (output values only). */
    juce::StringArray outputNames;
};

juce::String formatMixerValue (const mixer::ParameterAddress& address, float value,
                               const MixerTextContext& context);
} // namespace halvek::drums
