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
// The place of slot frame `frame` in a ring of `length` frames, a power of two.
int ringAt (std::int64_t frame, int length) noexcept
{
    return (int)(frame & (length - 1));
}
} // namespace

bool SlotRest::canRest (const Slot& slot, int channel) noexcept
{
    return slot.restHistoryFrames > 0 &&
           (std::size_t) (channel + 1) * (std::size_t)slot.restHistoryFrames <= slot.restHistory.size();
}

void SlotRest::record (Slot& slot, int channel, const float* in, std::int64_t first, int frames) noexcept
{
    const int length = slot.restHistoryFrames;
    float* ring = slot.restHistory.data() + (std::size_t)channel * (std::size_t)length;
    const int skip = std::max (0, frames - length); // only the last frames are kept
    for (int i = skip; i < frames;)
    {
        const int at = ringAt (first + i, length);
        const int m = std::min (frames - i, length - at);
        std::memcpy (ring + at, in + i, (std::size_t)m * sizeof (float));
        i += m;
    }
    // One past the ring's length says the rest outlasted the history: the catch-up starts from
    // silence rather than from the state the rest began with.
    auto& rest = slot.restFrames[(std::size_t)channel];
    rest = (std::int32_t)std::min<std::int64_t> ((std::int64_t)rest + frames, (std::int64_t)length + 1);
}

int SlotRest::catchUp (Slot& slot, const SplitLowpass& split, const int* channels, int count,
                       std::int64_t first, float* low, float* high, float* ordered, int stride) noexcept
{
    const int length = slot.restHistoryFrames;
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
        std::array<int, Slot::maxChannels> group{};
        int n = 0;
        for (int j = k; j < count; ++j)
        {
            const int c = channels[j];
            if (!pending[(std::size_t)j] || slot.restFrames[(std::size_t)c] != rested)
                continue;
            pending[(std::size_t)j] = false;
            if (rested > length)
                slot.splitState[(std::size_t)c].fill (0.0f);
            slot.restFrames[(std::size_t)c] = 0;
            group[(std::size_t)n++] = c;
        }
        // The history in order, a scratch row at a time.
        for (std::int64_t from = first - std::min (rested, length); from < first;)
        {
            const int frames = (int)std::min<std::int64_t> (first - from, stride);
            std::array<SlotChannelSplit, Slot::maxChannels> splits;
            for (int g = 0; g < n; ++g)
            {
                const int c = group[(std::size_t)g];
                float* row = ordered + (std::size_t)g * (std::size_t)stride;
                const float* ring = slot.restHistory.data() + (std::size_t)c * (std::size_t)length;
                for (int i = 0; i < frames;)
                {
                    const int at = ringAt (from + i, length);
                    const int m = std::min (frames - i, length - at);
                    std::memcpy (row + i, ring + at, (std::size_t)m * sizeof (float));
                    i += m;
                }
                splits[(std::size_t)g] = {row,
                                          low + (std::size_t)g * (std::size_t)stride,
                                          high + (std::size_t)g * (std::size_t)stride,
                                          nullptr,
                                          &slot.splitState[(std::size_t)c],
                                          &slot.bandState[(std::size_t)c]};
            }
            splitSlotChannels (split, nullptr, splits.data(), n, frames);
            from += frames;
        }
        caughtUp += n;
    }
    return caughtUp;
}
} // namespace halvek::sampler
