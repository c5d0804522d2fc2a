// The resting natural slot split's history and its catch-up (SlotRest.h).
#include "sampler/render/SlotRest.h"

#include "sampler/engine/Slot.h"
#include "sampler/render/SlotParts.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace halvek::sampler
{
namespace
{
constexpr int ringFrames = Slot::restHistoryFrames;
static_assert ((ringFrames & (ringFrames - 1)) == 0);

int ringAt (std::int64_t frame) noexcept
{
    return (int)(frame & (ringFrames - 1));
}
} // namespace

bool SlotRest::canRest (const Slot& slot, int channel) noexcept
{
    return (std::size_t) (channel + 1) * ringFrames <= slot.restHistory.size();
}

void SlotRest::record (Slot& slot, int channel, const float* in, std::int64_t first, int frames) noexcept
{
    float* ring = slot.restHistory.data() + (std::size_t)channel * ringFrames;
    const int skip = std::max (0, frames - ringFrames); // only the last frames are kept
    for (int i = skip; i < frames;)
    {
        const int at = ringAt (first + i);
        const int m = std::min (frames - i, ringFrames - at);
        std::memcpy (ring + at, in + i, (std::size_t)m * sizeof (float));
        i += m;
    }
    // One past the ring's length says the rest outlasted the history: the catch-up starts from
    // silence rather than from the state the rest began with.
    auto& rest = slot.restFrames[(std::size_t)channel];
    rest = std::min (rest + frames, ringFrames + 1);
}

int SlotRest::catchUp (Slot& slot, const SplitLowpass& split, const int* channels, int count,
                       std::int64_t first, float* low, float* high, float* ordered, int stride) noexcept
{
    std::array<bool, Slot::maxChannels> pending{};
    int caughtUp = 0;
    for (int k = 0; k < count; ++k)
        pending[(std::size_t)k] = slot.restFrames[(std::size_t)channels[k]] > 0;
    for (int k = 0; k < count; ++k)
    {
        if (!pending[(std::size_t)k])
            continue;
        // The channels that rested as long run side by side.
        const int rested = slot.restFrames[(std::size_t)channels[k]];
        const int frames = std::min (rested, ringFrames);
        std::array<SlotChannelSplit, Slot::maxChannels> group;
        int n = 0;
        for (int j = k; j < count; ++j)
        {
            const int c = channels[j];
            if (!pending[(std::size_t)j] || slot.restFrames[(std::size_t)c] != rested)
                continue;
            pending[(std::size_t)j] = false;
            if (rested > ringFrames)
                slot.splitState[(std::size_t)c].fill (0.0f);
            float* row = ordered + (std::size_t)n * (std::size_t)stride;
            const float* ring = slot.restHistory.data() + (std::size_t)c * ringFrames;
            for (std::int64_t f = first - frames; f < first;)
            {
                const int at = ringAt (f);
                const int m = (int)std::min<std::int64_t> (first - f, ringFrames - at);
                std::memcpy (row + (f - (first - frames)), ring + at, (std::size_t)m * sizeof (float));
                f += m;
            }
            group[(std::size_t)n] = {row,
                                     low + (std::size_t)n * (std::size_t)stride,
                                     high + (std::size_t)n * (std::size_t)stride,
                                     nullptr,
                                     &slot.splitState[(std::size_t)c],
                                     &slot.bandState[(std::size_t)c]};
            slot.restFrames[(std::size_t)c] = 0;
            ++n;
        }
        splitSlotChannels (split, nullptr, group.data(), n, frames);
        caughtUp += n;
    }
    return caughtUp;
}
} // namespace halvek::sampler
