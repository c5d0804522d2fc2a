// What a level meter reads: a producer's peak slots, one per channel. The producer (the audio
// thread) only raises a slot's pending peak; a reader takes it by exchanging it with 0, so no peak
// between two reads is lost and neither side waits.
#pragma once

namespace halvek
{
class PeakSource
{
public:
    virtual ~PeakSource() = default;

    virtual int channels() const noexcept = 0;
    // The highest peak raised on the channel since the last take (linear amplitude, never below 0);
    // the slot is left at 0. Lock-free; a channel outside the source gives 0.
    virtual float takePeak (int channel) noexcept = 0;
};
} // namespace halvek
