// Leaving out natural slot channels that cannot be heard (SlotQuiet.h).
#include "sampler/render/SlotQuiet.h"

#include "sampler/engine/SlotBank.h"
#include "sampler/render/PeakMagnitude.h"

#include <algorithm>
#include <cmath>

namespace halvek::sampler
{
namespace
{
template <typename History, typename Reach>
double fromHistory (const History& history, const Reach& reach) noexcept
{
    double sum = 0.0;
    for (std::size_t k = 0; k < history.size(); ++k)
        sum += reach[k] * std::abs ((double)history[k]);
    return sum;
}
} // namespace

bool SlotQuiet::allowed (const SlotBank& bank, const Slot& slot, bool band) noexcept
{
    const auto& s = bank.settings;
    if (!bank.quietSkips ||
        !(s.dampLowDb >= 0.0f && s.dampHighDb >= 0.0f && s.rehitDuckDb >= 0.0f && bank.cutDepthDb >= 0.0f))
        return false;
    if (!band)
        return true;
    if (bank.bandFilter.size() != 20)
        return false;
    for (std::size_t k = 0; k < 20; ++k)
        if (slot.band[k / 5][k % 5] != bank.bandFilter[k])
            return false;
    return true;
}

bool SlotQuiet::inaudible (const SlotBank& bank, const Slot& slot, int channel, const float* in, int frames,
                           const Gains& gains) noexcept
{
    const auto& reach = bank.quietReach;
    const auto c = (std::size_t)channel;
    const double low = gains.low, high = gains.high;
    // What the histories alone would still give out, the cheapest test first: a channel that
    // still sounds is told apart without its band gain or a pass over its input. The low part is
    // the low-pass less the band part, the high part the input less the low-pass.
    const double lowHeld = fromHistory (slot.splitState[c], reach.splitHistory);
    if (!((low + high) * lowHeld < floor))
        return false;
    const double bandFromHistory = gains.band ? fromHistory (slot.bandState[c], reach.bandHistory) : 0.0;
    const double bandHeld = gains.band ? reach.band * lowHeld + bandFromHistory : 0.0;
    if (!(low * (lowHeld + bandHeld) + high * lowHeld < floor))
        return false;
    const double band = gains.band ? gains.bandScale * std::pow (10.0, gains.bandDb / 20.0) : 0.0;
    if (!(low * (lowHeld + bandHeld) + high * lowHeld + band * bandHeld < floor))
        return false;
    // With the chunk's input, through the split low-pass and the band-pass it feeds.
    const double peak = peakMagnitude (in, frames);
    const double lowpass = reach.split * peak + lowHeld;
    const double bandpass = gains.band ? reach.band * lowpass + bandFromHistory : 0.0;
    const double bound = low * (lowpass + bandpass) + high * (peak + lowpass) + band * bandpass;
    return bound < floor; // false where a bound is not finite
}

void SlotQuiet::leaveOut (Slot& slot, int channel) noexcept
{
    slot.splitState[(std::size_t)channel].fill (0.0f);
    slot.bandState[(std::size_t)channel].fill (0.0);
}
} // namespace halvek::sampler
