// The natural slot split with each quad's band sections in one AVX register and every section's
// feedback fused with its sum, and the grid mix with its gains and parts fused. Built with -mavx
// -mfma (explicit fused multiply-adds only); they run only where the processor reports AVX and FMA.
#include "sampler/render/SlotMixKernel.h"
#include "sampler/render/SlotSplitKernel.h"

namespace halvek::sampler
{
void mixSlotChannelFma (const SlotChannelMix& channel, float* out, std::int64_t first, int frames) noexcept
{
    slotmix::mixChannel<slotmix::MixAvx> (channel, out, first, frames);
}

void splitSlotChannelsFma (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
                           int count, int frames) noexcept
{
    slotsplit::splitChannels<slotsplit::BandQuad> (split, band, channels, count, frames);
}
} // namespace halvek::sampler
