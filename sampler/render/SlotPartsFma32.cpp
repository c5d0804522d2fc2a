// The fused natural slot split of SlotPartsFma.cpp built with AVX-512's vector-length extension:
// its registers stay 256 bits wide, but thirty-two of them hold a quad's split and band histories
// and the frames in flight through the frame loop, where sixteen spill them to the stack. The
// operations are the same explicit fusions (no contraction), frame by frame and lane by lane, so
// the results are that kernel's to the bit. The caller runs this only where the processor has
// AVX-512 (foundation and vector-length sets) and FMA.
#include "sampler/render/SlotSplitKernel.h"

namespace halvek::sampler
{
void splitSlotChannelsFma32 (const SplitLowpass& split, const Bandpass* band,
                             const SlotChannelSplit* channels, int count, int frames) noexcept
{
    slotsplit::splitChannels<slotsplit::BandQuad> (split, band, channels, count, frames);
}
} // namespace halvek::sampler
