// The engine's smoothed linear gains in one flat list: stems, piece sends, bus left and right, bus
// widths, bus sends, returns and the master. The audio thread derives and ramps them.
#pragma once

#include "fx/dsp/Smoothed.h"

#include <cstdint>
#include <vector>

namespace halvek::sampler
{
struct GainSlots
{
    struct Ramp
    {
        float start = 0.0f;
        float step = 0.0f;
    };

    std::uint64_t pieceCount = 0, busCount = 0, returnCount = 0;
    std::vector<std::uint64_t> firstStem, stemCount;
    std::uint64_t pieceSendBase = 0, busLeftBase = 0, busRightBase = 0, busWidthBase = 0, busSendBase = 0,
                  returnBase = 0, masterSlot = 0;
    std::vector<fx::Smoothed> slots;
    std::vector<float> targets;
    // The decibel value each target's gain was last worked out from, and that gain: a mixer at rest
    // asks for the same values every block, and the power is worked out again only for a new one.
    std::vector<float> targetDecibels, decibelGains;
    std::vector<std::uint8_t> sendPreNow, sendPreApplied; // bus x R + return
    std::vector<Ramp> ramps;
    std::uint8_t jumpNext = 1;
    std::uint8_t pending = 0;
    // The last advance found every slot at its target, to the bit, with no ramp left, and no
    // target has been set since: each ramp is flat at its slot's value, and a further advance
    // would write the same values again (a mixer at rest advances every sub-block).
    std::uint8_t settled = 0;
};
} // namespace halvek::sampler
