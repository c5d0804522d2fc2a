// A natural slot channel's split may rest while the channel's low and high parts mix at one gain
// and no band part sounds: low + high is then the input itself, so the channel mixes its input
// whole. The split's state is not advanced while it rests; the channel keeps its last input frames
// instead (as many as the split low-pass needs to forget its past by 160 dB), and when the gains
// part again the split runs over them: from its own state where the rest was shorter than the
// history, from silence where it was longer. Either way it reaches the state it would have had,
// far below the rounding of a 24-bit output, and never runs more frames than the rest skipped.
// Audio thread: no allocation, no lock.
#pragma once

#include "sampler/engine/NaturalSignal.h"

#include <cstdint>

namespace halvek::sampler
{
struct Slot;

struct SlotRest
{
    // A channel can rest only where its slot has a history row for it.
    static bool canRest (const Slot& slot, int channel) noexcept;

    // Channel `channel` of `slot` rests over `frames` frames from slot frame `first`: its input
    // goes into its history and its rest grows.
    static void record (Slot& slot, int channel, const float* in, std::int64_t first, int frames) noexcept;

    // Brings the split of every resting channel among `channels` (count of them) up to slot frame
    // `first`, where its gains part, and ends its rest. `ordered`, `low` and `high` are scratch
    // rows of `stride` frames, one per channel, at `stride` floats from one to the next; what they
    // hold afterwards is undefined. Returns the number of channels caught up.
    static int catchUp (Slot& slot, const SplitLowpass& split, const int* channels, int count,
                        std::int64_t first, float* low, float* high, float* ordered, int stride) noexcept;
};
} // namespace halvek::sampler
