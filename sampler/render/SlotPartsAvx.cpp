// The natural slot split with each quad's band sections in one AVX register. Built with -mavx
// (and no fused multiply-add: the sums stay those of the plain filter); it runs only where the
// processor reports AVX.
#include "sampler/render/SlotSplitKernel.h"

namespace halvek::sampler
{
void splitSlotChannelsAvx (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
                           int count, int frames) noexcept
{
    slotsplit::splitChannels<slotsplit::BandQuad> (split, band, channels, count, frames);
}
} // namespace halvek::sampler
