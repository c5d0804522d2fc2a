// The natural slot split with each quad's band sections in one AVX register, and the grid mix
// eight frames at a time. Built with -mavx (and no fused multiply-add: the sums stay those of the
// plain forms); they run only where the processor reports AVX.
#include "sampler/render/SlotMixKernel.h"
#include "sampler/render/SlotSplitKernel.h"

namespace halvek::sampler
{
void mixSlotChannelAvx (const SlotChannelMix& channel, float* out, std::int64_t first, int frames) noexcept
{
    slotmix::mixChannel<slotmix::MixAvx> (channel, out, first, frames);
}

void splitSlotChannelsAvx (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
                           int count, int frames) noexcept
{
    slotsplit::splitChannels<slotsplit::BandQuad> (split, band, channels, count, frames);
}
} // namespace halvek::sampler
