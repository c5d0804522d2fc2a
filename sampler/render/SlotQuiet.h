// A natural slot channel that cannot be heard is left out of a chunk: its split does not run,
// nothing of it is mixed, and its filter histories start again from silence. What that leaves out
// is everything the channel's parts would still give out from what its histories held at the
// chunk's start and from the chunk's input: bounded by the filters' reach (FilterReach.h) and the
// largest gains the parts can still take, it stays below -120 dBFS. The gains can only fall
// where every ducking, damping and cut lowers them (the settings say so) and no envelope shapes
// the channel. Audio thread: no allocation, no lock.
#pragma once

namespace halvek::sampler
{
class SlotBank;
struct Slot;

struct SlotQuiet
{
    static constexpr double floor = 1e-6; // -120 dBFS

    // The bank's settings keep every part's gain from rising, and a slot's band part (where it
    // has one) runs the band-pass whose reach the bank knows.
    static bool allowed (const SlotBank& bank, const Slot& slot, bool band) noexcept;

    // The largest gains a channel's parts can take from a chunk's first grid point on: its low
    // and high parts' there, and (with a band part) bandScale x 10^(bandDb / 20) for the band
    // part, worked out only where it is needed.
    struct Gains
    {
        double low = 0.0, high = 0.0;
        bool band = false;
        double bandScale = 0.0, bandDb = 0.0;
    };

    // Channel `channel` of `slot`, whose input over the chunk is `in` (`frames` of it), stays below
    // the floor whatever follows at gains no larger than `gains`.
    static bool inaudible (const SlotBank& bank, const Slot& slot, int channel, const float* in, int frames,
                           const Gains& gains) noexcept;

    // Leaves the channel out of the chunk: its split and band histories are cleared.
    static void leaveOut (Slot& slot, int channel) noexcept;
};
} // namespace halvek::sampler
