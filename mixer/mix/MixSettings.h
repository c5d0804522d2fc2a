// The parsed "mix" setting: the "Mixed" setup the mixer plays, the "Natural" setup kept beside
// it, and the setup-wide values both share. Value types, message thread only.
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace halvek::drums::mixer
{
struct MixSetup
{
    // Per-setup values by target key ("bus:oh.volume"); switches as 1.0 or 0.0.
    std::map<std::string, float> values;
    // Microphone levels in dB by piece id, "." and microphone id; missing means 0 dB.
    std::map<std::string, float> mics;
    // The inserts description as read from the mix text; void when the setup has none.
    juce::var inserts;
};

struct MixSettings
{
    MixSetup mixed;
    MixSetup natural;
    // Setup-wide values (pitch, phase, link, the natural-pitch kinds) by target key.
    std::map<std::string, float> setup;
};

// Equal value maps, equal microphone maps and the same inserts text.
bool sameSetup (const MixSetup& a, const MixSetup& b);
bool sameSettings (const MixSettings& a, const MixSettings& b);
} // namespace halvek::drums::mixer
