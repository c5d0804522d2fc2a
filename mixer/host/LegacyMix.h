// Conversion of mixes saved by earlier versions: the flat "mixLegacy" object of numbered channel
// values, the "inserts" setting, and microphone levels kept as stem levels in the tweaks, all moved
// into the mix description, "solo" and "outputs". Message thread.
#pragma once

#include "kit/record/KitDescription.h"
#include "mixer/mix/MixSettings.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace halvek::drums
{
class Tweaks;
}

namespace halvek::drums::mixer
{
class MixerHost;

// No legacy id is longer; longer ones are refused unread.
inline constexpr std::size_t longestLegacyMixId = 64;

// A legacy id taken apart: "master", a bus or piece id ("bus" or "piece", a channel number, then a
// kind word or "Send", a return digit and an optional "Pre"), or a return id ("return", one digit,
// then "Vol", "Out" or "Mute"). The views point into the scanned id.
struct LegacyMixId
{
    enum class Scope
    {
        master,
        bus,
        piece,
        returns,
    };
    Scope scope = Scope::master;
    std::string_view number;     // the channel's decimal digits, 1-based
    std::string_view word;       // the kind word; empty for a send
    std::string_view sendReturn; // the send's return digit; empty unless a send
    bool pre = false;
};

// The parts of a legacy id, or nothing when it has none of the legacy forms or is longer than
// longestLegacyMixId. A plain scan: ids come from sessions and presets and may be of any length.
std::optional<LegacyMixId> scanLegacyMixId (std::string_view id);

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
