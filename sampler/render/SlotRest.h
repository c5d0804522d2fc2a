// A natural slot channel's split may rest while the channel's low and high parts mix at one gain
// and no band part sounds: low + high is then the input itself, so the channel mixes its input
// whole. The split's state is not advanced while it rests; the channel keeps its last input frames
// instead (as many as the split low-pass needs to forget its past by 160 dB), and when the gains
// part again the split runs over them: from its own state where the rest was shorter than the
// history, from silence where it was longer. Either way it reaches the state it would have had,
// far below the rounding of a 24-bit output, and never runs more frames than the rest skipped.
// Audio thread: no allocation, no lock.
#pragma once

#include <cstdint>

namespace halvek::sampler
{
class SlotBank;
struct Slot;

// The histories are blocks of the bank's, one per slot whose channels rest, lent while the slot
// rests and freed when its rest ends, it ends or it starts another hit; a slot that finds every
// block lent runs its split as it would without the rest.
struct SlotRest
{
    // Channel `channel` of `slot` rests over `frames` frames from slot frame `first`: its input
    // goes into its history and its rest grows. False where no history can be had: the channel
    // does not rest.
    static bool record (SlotBank& bank, Slot& slot, int channel, const float* in, std::int64_t first,
                        int frames) noexcept;

    // Brings the split of every resting channel among `channels` (count of them) up to slot frame
    // `first`, where its gains part, and ends its rest; the bank's low and band scratch rows serve
    // as the catch-up's buffers. Returns the number of channels caught up.
    static int catchUp (SlotBank& bank, Slot& slot, const int* channels, int count,
                        std::int64_t first) noexcept;

    // `to` takes over the playing state of `from` (Slot::takeOver), its history with it.
    static void moveHistory (SlotBank& bank, const Slot& from, Slot& to) noexcept;
};
} // namespace halvek::sampler
