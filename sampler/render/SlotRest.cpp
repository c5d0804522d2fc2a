// The resting natural slot split's history and its catch-up (SlotRest.h).
#include "sampler/render/SlotRest.h"

#include "sampler/engine/SlotBank.h"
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

bool holds (const SlotBank& bank, const Slot& slot) noexcept
{
    return slot.restBlock >= 0 && (std::size_t)slot.restBlock < bank.restOwners.size() &&
           bank.restOwners[(std::size_t)slot.restBlock] == &slot;
}

// Channel c's ring in the slot's block.
float* ringOf (SlotBank& bank, const Slot& slot, int c) noexcept
{
    const auto rows = (std::size_t)bank.restHistoryRows, length = (std::size_t)bank.restHistoryFrames;
    return bank.restHistories.data() + ((std::size_t)slot.restBlock * rows + (std::size_t)c) * length;
}

// A block for the slot: its own, or one no active slot holds.
bool lend (SlotBank& bank, Slot& slot) noexcept
{
    if (holds (bank, slot))
        return true;
    for (std::size_t b = 0; b < bank.restOwners.size(); ++b)
    {
        const Slot* owner = bank.restOwners[b];
        if (owner == nullptr || owner->active == 0 || owner->restBlock != (std::int32_t)b)
        {
            bank.restOwners[b] = &slot;
            slot.restBlock = (std::int32_t)b;
            return true;
        }
    }
    return false;
}
} // namespace

bool SlotRest::record (SlotBank& bank, Slot& slot, int channel, const float* in, std::int64_t first,
                       int frames) noexcept
{
    const int length = bank.restHistoryFrames;
    if (length <= 0 || channel >= bank.restHistoryRows || !lend (bank, slot))
        return false;
    float* ring = ringOf (bank, slot, channel);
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
    return true;
}

int SlotRest::catchUp (SlotBank& bank, Slot& slot, const int* channels, int count,
                       std::int64_t first) noexcept
{
    const int length = bank.restHistoryFrames;
    const int stride = SlotBank::blockFrames;
    if (!holds (bank, slot)) // a rest records only into a block the slot holds
    {
        slot.restFrames.fill (0);
        return 0;
    }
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
                const auto row = (std::size_t)g * (std::size_t)stride;
                float* ordered = bank.stemScratch.data() + row;
                const float* ring = ringOf (bank, slot, c);
                for (int i = 0; i < frames;)
                {
                    const int at = ringAt (from + i, length);
                    const int m = std::min (frames - i, length - at);
                    std::memcpy (ordered + i, ring + at, (std::size_t)m * sizeof (float));
                    i += m;
                }
                splits[(std::size_t)g] = {ordered, bank.lowScratch.data() + row, nullptr,
                                          &slot.splitState[(std::size_t)c], &slot.bandState[(std::size_t)c]};
            }
            splitSlotChannels (bank.splitFilter, nullptr, splits.data(), n, frames);
            from += frames;
        }
        caughtUp += n;
    }
    // The block goes back once no channel of the slot rests.
    if (std::all_of (slot.restFrames.begin(), slot.restFrames.end(),
                     [] (std::int32_t f) { return f == 0; }) &&
        holds (bank, slot))
    {
        bank.restOwners[(std::size_t)slot.restBlock] = nullptr;
        slot.restBlock = -1;
    }
    return caughtUp;
}

void SlotRest::moveHistory (SlotBank& bank, const Slot& from, Slot& to) noexcept
{
    if (holds (bank, from))
        bank.restOwners[(std::size_t)from.restBlock] = &to;
}
} // namespace halvek::sampler
