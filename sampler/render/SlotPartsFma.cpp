// The natural slot split with each quad's band sections in one AVX register and every section's
// feedback fused with its sum. Built with -mavx -mfma (explicit fused multiply-adds only); it runs
// only where the processor reports AVX and FMA.
#include "sampler/render/SlotSplitKernel.h"

namespace halvek::sampler
{
void splitSlotChannelsFma (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
                           int count, int frames) noexcept
{
    slotsplit::splitChannels<slotsplit::BandQuad> (split, band, channels, count, frames);
}
} // namespace halvek::sampler
