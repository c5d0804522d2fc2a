// The "otherMixes" setting: the mix, preset id and tweaks text the processor keeps per kit name,
// so that a kit gets its own mix back when it is loaded again.
#pragma once

#include "mixer/mix/MixSettings.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace halvek::drums
{
struct OtherMixes
{
    bool live = false; // "live": "Natural"
    std::map<std::string, mixer::MixSettings> kits;
    std::map<std::string, std::string> presets;
    std::map<std::string, std::string> tweaks;
};

OtherMixes readOtherMixes (const juce::String& text);
juce::String writeOtherMixes (const OtherMixes& mixes);
} // namespace halvek::drums
