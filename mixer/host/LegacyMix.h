// Conversion of mixes saved by earlier versions: the flat "mixLegacy" object of numbered channel
// values, the "inserts" setting, and microphone levels kept as stem levels in the tweaks, all moved
// into the mix description, "solo" and "outputs". Message thread.
#pragma once

#include "kit/record/KitDescription.h"
#include "mixer/mix/MixSettings.h"

#include <juce_core/juce_core.h>

#include <map>
#include <set>
#include <string>

namespace halvek::drums
{
class Tweaks;
}

namespace halvek::drums::mixer
{
class MixerHost;

// Fills `fresh` (its "Mixed" values and setup-wide values), `solo` and `routing` from the members
// of a legacy object whose channel numbers the kit's description resolves.
void parseLegacyMixId (const MixerHost& host, const sampler::KitDescription& kit, const juce::var& legacy,
                       MixSettings& fresh, std::set<std::string>& solo, std::map<std::string, int>& routing);

// The non-zero stem levels of the tweaks as microphone levels; the tweaks are written back
// without them.
std::map<std::string, float> stemLevelsToMics (Tweaks& tweaks, const sampler::KitDescription& kit);

// "Natural" from a converted "Mixed": the same values and microphones; of the inserts, every
// return chain, and on the master the bus compressors, and the master equalisers and tapes
// bypassed.
MixSetup deriveNaturalSetup (const MixSettings& converted);
} // namespace halvek::drums::mixer
