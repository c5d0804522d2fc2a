// The fused natural slot split of SlotPartsFma.cpp built with AVX-512: eight channels at a time,
// their split sections in one 256-bit register and, with the band, their band sections in one
// 512-bit register; a last four or fewer as a quad in 256-bit registers, thirty-two of which hold
// a quad's histories and the frames in flight where sixteen spill them to the stack. The
// operations are the same explicit fusions (no contraction), frame by frame and lane by lane, so
// the results are that kernel's to the bit; so are those of the split fused with its grid mix
// (SlotSplitMixKernel.h). The caller runs these only where the processor has AVX-512 (foundation
// and vector-length sets) and FMA.
#include "sampler/render/SlotSplitMixKernel.h"

namespace halvek::sampler
{
void splitSlotChannelsFma32 (const SplitLowpass& split, const Bandpass* band,
                             const SlotChannelSplit* channels, int count, int frames) noexcept
{
    slotsplit::splitChannelsWide (split, band, channels, count, frames);
}

void splitAndMixSlotChannelsFma32 (const SplitLowpass& split, const Bandpass* band,
                                   const SlotChannelSplit* channels, const SlotChannelOut* outs, int count,
                                   std::int64_t first, int frames, int fadeFrames, int fadeLength) noexcept
{
    if (band == nullptr)
        slotsplit::splitAndMixOctets<false, false> (split, nullptr, channels, outs, count, first, frames,
                                                    fadeFrames, fadeLength);
    else if (slotsplit::zeroEnds (*band))
        slotsplit::splitAndMixOctets<true, true> (split, band, channels, outs, count, first, frames,
                                                  fadeFrames, fadeLength);
    else
        slotsplit::splitAndMixOctets<false, true> (split, band, channels, outs, count, first, frames,
                                                   fadeFrames, fadeLength);
}
} // namespace halvek::sampler
